// The real program in a real window on a virtual display.
#include <gtest/gtest.h>

#include <fstream>

#include "child_process.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Window, OpensTitledKelvoAt1440By900AndClosingItEndsWithZero) {
  XClient x;
  ChildProcess shell(KELVO_PROGRAM);
  const auto window = x.wait_for_window("Kelvo", 60s);
  ASSERT_TRUE(window) << "no window titled Kelvo; standard error: " << shell.standard_error();
  EXPECT_EQ(x.size(*window), (Size{1440, 900}));
  // Exactly one window may carry the title, so a second one opened by mistake fails the test.
  EXPECT_EQ(x.windows_titled("Kelvo").size(), 1u);
  const auto [icon_size, icon_pixels] = x.icon(*window);
  EXPECT_EQ(icon_size, (Size{32, 32}));
  std::ifstream icon_file(KELVO_DEFAULT_ICON_FILE, std::ios::binary);
  // The file is read as raw bytes and must match the RGBA order that icon() returns: 32 × 32
  // pixels at 4 bytes each make 4096 bytes, with no header.
  const std::vector<unsigned char> expected_pixels{std::istreambuf_iterator<char>(icon_file), {}};
  EXPECT_TRUE(icon_pixels == expected_pixels) << "the window's icon is not the default icon";

  x.request_close(*window);
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code) << "still running after its window was closed";
  EXPECT_EQ(*code, 0) << shell.standard_error();
}

TEST(Window, FailingExtensionSettingsEndWith101BeforeAnyWindow) {
  XClient x;
  ChildProcess shell(KELVO_FAILING_UPDATER_PROGRAM);
  // Waiting for the exit comes first, so the standard error read below is that of a finished
  // process.
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 101);
  const auto message = shell.standard_error();
  // Two fragments are searched for instead of the full text, so wording around them may change
  // without breaking the test.
  EXPECT_NE(message.find("`updater` settings block of `plugins`"), std::string::npos) << message;
  EXPECT_NE(message.find("missing field `pubkey`"), std::string::npos) << message;
  EXPECT_TRUE(x.windows_titled("Kelvo").empty());
}

}  // namespace
}  // namespace kelvo::e2e
