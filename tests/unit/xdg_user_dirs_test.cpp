// Reading the user-directories file as the XDG convention writes it.
#include <gtest/gtest.h>

#include "platform/xdg_user_dirs.hpp"

namespace kelvo::platform {
namespace {

TEST(XdgUserDirs, ReadsQuotedFoldersBelowHomeOrAbsolute) {
  const std::filesystem::path home = "/home/u";
  struct Row {
    std::string text;
    // Empty means the text yields no usable folder, whether the entry is disabled, malformed or
    // absent.
    std::optional<std::filesystem::path> expected;
  };
  // A later assignment wins over an earlier one, and a folder equal to home itself counts as
  // disabled. The row with a\\\" holds a backslash and a quote in the file, which read back as a
  // plain quote. $HOMEDIR must not pass as $HOME with text after it, nor XDG_DOCUMENTS_DIRS as the
  // shorter key.
  const Row rows[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents"},
      {"# comment\n  XDG_DOCUMENTS_DIR = \"$HOME/My Files/Docs\"", "/home/u/My Files/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", "/home/u/a\"b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/old\"\nXDG_DOCUMENTS_DIR=\"$HOME/new\"", "/home/u/new"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},   // disabled
      {"XDG_DOCUMENTS_DIR=\"/home/u\"", std::nullopt},  // disabled
      {"XDG_DOCUMENTS_DIR=$HOME/Documents", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"Documents\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"", std::nullopt},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/x\"", std::nullopt},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/x\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    // Every row asks for the same key, so the music row shows that another key's entry is passed
    // over.
    EXPECT_EQ(xdg_user_dir(row.text, "XDG_DOCUMENTS_DIR", home), row.expected) << row.text;
  }
}

}  // namespace
}  // namespace kelvo::platform
