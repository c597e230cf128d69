/*
 * Tests the way from a downloaded package to a started installer. The first tests check the pure
 * steps alone: telling the package's kind from its first bytes, quoting arguments, building the
 * command line and vetting archive entry names. The Installation tests then run the whole path
 * through install, which records the start, the hook and the exit in journal_ and the command in
 * started_, so that order and absence can both be checked. Failures are compared by kind and by
 * message, and those that come before a start must leave nothing started.
 */
#include "updater/install.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "installation_fixture.hpp"
#include "platform/environment.hpp"
#include "updater/installation_slot.hpp"
#include "updater/installer_command_line.hpp"
#include "updater/installer_kind.hpp"
#include "updater/zip_extract.hpp"
#include "util/log.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace kelvo::testing;
using namespace kelvo::updater;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------------------------
// Kind of a package from its first bytes.

TEST(InstallerKind, TableOfFirstBytes) {
  // Only the beginning has to match, so extra bytes after a signature change nothing. Each
  // signature also appears cut short or with a byte altered, which must give no kind. The third
  // and fourth bytes of the Zip forms count as pairs: 03 04 and 05 06 are accepted, but the
  // mixtures 03 06 and 05 04 are not.
  const std::pair<Bytes, std::optional<PackageKind>> cases[] = {
      {{}, std::nullopt},
      {{0x4D}, std::nullopt},
      {{0x4D, 0x5A}, PackageKind::Nsis},
      {{0x4D, 0x5A, 0x00}, PackageKind::Nsis},
      {{0x5A, 0x4D, 0x00}, std::nullopt},
      {{0x50, 0x4B, 0x03, 0x04}, PackageKind::Zip},
      {{0x50, 0x4B, 0x05, 0x06}, PackageKind::Zip},
      {{0x50, 0x4B, 0x07, 0x08}, PackageKind::Zip},
      {{0x50, 0x4B, 0x03}, std::nullopt},
      {{0x50, 0x4B}, std::nullopt},
      {{0x50, 0x4B, 0x03, 0x05}, std::nullopt},
      {{0x50, 0x4B, 0x03, 0x06}, std::nullopt},
      {{0x50, 0x4B, 0x05, 0x04}, std::nullopt},
      {{0x50, 0x4B, 0x07, 0x04}, std::nullopt},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PackageKind::Zip},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03}, std::nullopt},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x05, 0x06}, std::nullopt},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, PackageKind::Msi},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00}, PackageKind::Msi},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, std::nullopt},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0}, std::nullopt},
      {bytes_of("#!/bin/sh\n"), std::nullopt},
  };
  for (const auto& [bytes, expected] : cases) {
    const auto kind = detect_package_kind(bytes);
    // The bytes are shown as decimal numbers in failure messages, since many of them cannot be
    // printed.
    std::string shown;
    for (auto b : bytes) shown += std::to_string(b) + " ";
    if (expected) {
      ASSERT_TRUE(kind) << shown;
      EXPECT_EQ(*kind, *expected) << shown;
    } else {
      ASSERT_FALSE(kind) << shown;
      EXPECT_EQ(kind.error().kind, UpdaterErrorKind::UnknownPackageFormat);
      EXPECT_EQ(kind.error().message, "invalid updater binary format");
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Command lines.

TEST(InstallerCommandLine, ArgumentRules) {
  const std::pair<const char*, const char*> nsis[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"/switch", R"("/switch")"},
      {"C:/path", R"("C:/path")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(a\b)", R"(a\b)"},
      {"--name=a", "--name=a"},
  };
  for (const auto& [argument, expected] : nsis) EXPECT_EQ(nsis_argument(argument), expected) << argument;

  // These texts end up inside the quoted LAUNCHAPPARGS value, so each quote around an argument is
  // written twice. A quote within the argument is doubled once for the program and again for
  // msiexec, making four: say"hi" ends in six, four for its own quote and two for the closing one.
  // An option that starts with "-" and has "=" keeps its name outside the quotes, so -x=a b quotes
  // only a b, while x=a b is quoted whole. Slashes alone need no quotes here.
  const std::pair<const char*, const char*> msi[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"/switch", "/switch"},
      {"two words", R"(""two words"")"},
      {R"(say"hi")", R"(""say""""hi"""""")"},
      {"-x=a b", R"(-x=""a b"")"},
      {"--name=first=second value", R"(--name=""first=second value"")"},
      {R"(-q="a")", R"(-q=""""""a"""""")"},
      // A blank before the "=": quoted whole, or the program would read two arguments.
      {"-x a=b", R"(""-x a=b"")"},
      // Backslashes before a quote or the closing quote are doubled; others stay.
      {R"(C:\dir with blank\)", R"(""C:\dir with blank\\"")"},
      {R"(a\"b c)", R"(""a\\""""b c"")"},
      {R"(-path=C:\a b\)", R"(-path=""C:\a b\\"")"},
      {"x=a b", R"(""x=a b"")"},
      {"-no equals", R"(""-no equals"")"},
  };
  for (const auto& [argument, expected] : msi)
    EXPECT_EQ(msi_property_argument(argument), expected) << argument;
}

TEST(InstallerCommandLine, TableOfModesAndKinds) {
  // The table's rows hold references to these three lists, so they have to outlive it.
  const Texts none;
  const Texts own = {"--flag", "/open", "two words", "-x=a b"};
  const Texts extra = {"/D=C:\\Apps", "EXTRA=1"};
  struct Case {
    InstallerKind kind;
    InstallMode mode;
    const Texts& own_arguments;
    const Texts& installer_args;
    // Without a value the command names msiexec.exe alone and leaves finding it to the system.
    std::optional<std::string> system_root;
    const char* file;
    const char* parameters;
  };
  // The kind field decides the command, not the file's extension, so the MSI rows can reuse the
  // same .exe path. Installer arguments go last for NSIS, after the program's own ones, but before
  // AUTOLAUNCHAPP for MSI. They are passed on unquoted: /D=C:\Apps keeps its form, whereas /open
  // among the program's own arguments gains quotes for NSIS. NSIS gets /UPDATE /ARGS in every
  // mode, and BasicUi adds no mode switch to it.
  const Case cases[] = {
      {InstallerKind::Nsis, InstallMode::Passive, none, none, std::nullopt, "C:\\T\\i.exe",
       "/P /R /UPDATE /ARGS"},
      {InstallerKind::Nsis, InstallMode::Quiet, none, none, std::nullopt, "C:\\T\\i.exe",
       "/S /R /UPDATE /ARGS"},
      {InstallerKind::Nsis, InstallMode::BasicUi, none, none, std::nullopt, "C:\\T\\i.exe", "/UPDATE /ARGS"},
      {InstallerKind::Nsis, InstallMode::Passive, own, extra, "C:\\Windows", "C:\\T\\i.exe",
       R"(/P /R /UPDATE /ARGS --flag "/open" "two words" "-x=a b" /D=C:\Apps EXTRA=1)"},
      {InstallerKind::Msi, InstallMode::Passive, none, none, std::nullopt, "msiexec.exe",
       R"(/i "C:\T\i.exe" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallerKind::Msi, InstallMode::Quiet, none, none, "C:\\Windows",
       "C:\\Windows\\System32\\msiexec.exe",
       R"(/i "C:\T\i.exe" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallerKind::Msi, InstallMode::BasicUi, own, extra, "D:\\Win", "D:\\Win\\System32\\msiexec.exe",
       R"(/i "C:\T\i.exe" /qb+ /promptrestart /D=C:\Apps EXTRA=1 AUTOLAUNCHAPP=True )"
       R"(LAUNCHAPPARGS="--flag /open ""two words"" -x=""a b""")"},
  };
  for (const Case& c : cases) {
    const auto command = installer_command({
        .kind = c.kind,
        .installer_path = "C:\\T\\i.exe",
        .mode = c.mode,
        .installer_args = c.installer_args,
        .own_arguments = c.own_arguments,
        .system_root = c.system_root,
    });
    EXPECT_EQ(command.file, c.file);
    EXPECT_EQ(command.parameters(), c.parameters);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Entry paths of archives.

TEST(ZipExtract, EntryPathsThatStayInsideOrNot) {
  // Backslashes count as separators on every platform, and empty or "." components drop out, so
  // ./a//b/ becomes a/b. A ".." component is refused even where the result would stay inside, as
  // in a/../b. So are "..." and ".. " with a blank, because Windows ignores dots and blanks at the
  // end of a name. Dots beside other characters, as in ..a, are part of an ordinary name. A colon
  // is refused both as a drive and as a stream.
  const std::pair<const char*, std::optional<const char*>> cases[] = {
      {"setup.exe", "setup.exe"},
      {"sub/setup.exe", "sub/setup.exe"},
      {"sub\\setup.exe", "sub/setup.exe"},
      {"./a//b/", "a/b"},
      {"a/./b", "a/b"},
      {"..a/b..", "..a/b.."},
      {"", std::nullopt},
      {"/abs.exe", std::nullopt},
      {"\\abs.exe", std::nullopt},
      {"../evil.exe", std::nullopt},
      {"..", std::nullopt},
      {"a/../b", std::nullopt},
      {"a/../../evil.exe", std::nullopt},
      {"a\\..\\..\\evil.exe", std::nullopt},
      {"...", std::nullopt},
      {".. /evil.exe", std::nullopt},
      {"C:/x.exe", std::nullopt},
      {"C:x.exe", std::nullopt},
      {"setup.exe:stream", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    const auto path = entry_relative_path(name);
    if (expected) {
      ASSERT_TRUE(path) << name << ": " << path.error().message;
      // The generic form has forward slashes on Windows too, so one expected text serves both
      // platforms.
      EXPECT_EQ(path->generic_string(), *expected) << name;
    } else {
      EXPECT_FALSE(path) << name << " -> " << path->generic_string();
    }
  }
}

TEST_F(Installation, PlainExecutableIsWrittenAndStartedWithPassiveSwitches) {
  const Bytes package = {'M', 'Z', 0x90};
  ASSERT_TRUE(install(package));
  // The installer has to be started before the hook runs, and the hook has to run before the exit,
  // after which nothing of the program would be left to do it.
  EXPECT_EQ(journal_, (Texts{"start", "before exit", "exit 0"}));
  const fs::path installer = update_folder() / "Kelvo Test-1.2.3-beta.1-installer.exe";
  ASSERT_TRUE(started_);
  EXPECT_EQ(started_->file, utf8(installer));
  EXPECT_EQ(started_->parameters(), "/P /R /UPDATE /ARGS --minimized");
  std::ifstream in(installer, std::ios::binary);
  // Binary mode above matters: text mode on Windows would translate line ends and stop at a 0x1A
  // byte.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), package);
}

TEST_F(Installation, PlainMsiGoesThroughMsiexec) {
  context_.settings.windows = WindowsSettings{.installer_args = {"PROP=1"}, .install_mode = InstallMode::Quiet};
  set_own_arguments({"-x=a b"});
  // Only the signature is genuine; the bytes after it are filler, as the package is never opened
  // as a database here.
  const Bytes package = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 1, 2, 3};
  ASSERT_TRUE(install(package));
  const fs::path installer = update_folder() / "Kelvo Test-1.2.3-beta.1-installer.msi";
  ASSERT_TRUE(started_);
  EXPECT_EQ(started_->file, "msiexec.exe");
  // The path contains a blank from the product name, so it must be quoted. PROP=1 stands between
  // the restart switch and the launch properties.
  EXPECT_EQ(started_->parameters(),
            "/i \"" + utf8(installer) +
                R"(" /quiet /promptrestart PROP=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="-x=""a b""")");
  EXPECT_TRUE(fs::is_regular_file(installer));
}

// SYSTEMROOT as the system holds it: UTF-16 on Windows, bytes elsewhere.
void set_system_root(std::u16string_view value) {
#ifdef _WIN32
  // A wchar_t is 16 bits wide on Windows, so each unit is copied unchanged, lone surrogates
  // included.
  SetEnvironmentVariableW(L"SYSTEMROOT", std::wstring(value.begin(), value.end()).c_str());
#else
  // Every unit below U+0080 as itself, anything else as a byte that no UTF-8 text holds alone.
  std::string bytes;
  // A lone 0xFF is never valid UTF-8, so it stands in for the unpaired surrogate, which has no
  // byte form of its own.
  for (const char16_t unit : value) bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '\xFF');
  kelvo::platform::set_environment_variable("SYSTEMROOT", bytes);
#endif
}

TEST_F(Installation, SystemRootNamesMsiexec) {
  // Both failing names hold half of a surrogate pair, one in the middle and one at the end. The
  // first literal is split after \xD800 because a hexadecimal escape takes every digit that
  // follows, and the d of "dows" is one.
  const std::pair<std::u16string_view, const char*> cases[] = {
      {u"C:\\Windows", "C:\\Windows\\System32\\msiexec.exe"},
      // A folder name that cannot be written as UTF-8 is not guessed at: msiexec.exe is looked up instead.
      {u"C:\\Win\xD800" u"dows", "msiexec.exe"},
      {u"C:\\Windows\xDC00", "msiexec.exe"},
  };
  // With no arguments of its own the program passes an empty LAUNCHAPPARGS, which the ending
  // compared below relies on.
  set_own_arguments({});
  for (const auto& [system_root, file] : cases) {
    SCOPED_TRACE(file);
    set_system_root(system_root);
    // Otherwise the command of the previous round could pass for this round's.
    started_.reset();
    ASSERT_TRUE(install({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
    ASSERT_TRUE(started_);
    EXPECT_EQ(started_->file, file);
    // Just the ending is compared, since the installer's path before it differs with each
    // installation.
    EXPECT_TRUE(
        started_->parameters().ends_with(R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"))
        << started_->parameters();
  }
}

TEST_F(Installation, BeforeExitHookIsAnnouncedAtDebugLevel) {
  // The sink is global while the lambda captures this fixture, so it must not outlive the test.
  // Messages of other levels are ignored here.
  kelvo::util::set_log_sink([this](kelvo::util::LogLevel level, std::string_view target, std::string_view text) {
    if (level == kelvo::util::LogLevel::Debug) journal_.push_back("log " + std::string(target) + ": " + std::string(text));
  });
  const auto result = install({'M', 'Z'});
  // Removed before the first assertion: a failed ASSERT returns at once and would leave the sink
  // pointing to a destroyed fixture.
  kelvo::util::set_log_sink({});
  ASSERT_TRUE(result);
  EXPECT_EQ(journal_, (Texts{"start", "log kelvo::updater: running on_before_exit hook", "before exit", "exit 0"}));

  // Without a hook there is nothing to announce.
  journal_.clear();
  before_exit_ = nullptr;
  // This sink records every level, so the journal below proves that nothing at all was logged, not
  // merely nothing at debug level.
  kelvo::util::set_log_sink([this](kelvo::util::LogLevel, std::string_view, std::string_view text) {
    journal_.push_back("log " + std::string(text));
  });
  const auto bare = install({'M', 'Z'});
  kelvo::util::set_log_sink({});
  ASSERT_TRUE(bare);
  EXPECT_EQ(journal_, (Texts{"start", "exit 0"}));
}

TEST_F(Installation, EachInstallationGetsItsOwnFolder) {
  ASSERT_TRUE(install({'M', 'Z'}));
  ASSERT_TRUE(install({'M', 'Z'}));
  // Two names for two identical packages show that the second run neither reused nor replaced the
  // first one's folder.
  const auto names = names_in(temp_);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
}

TEST_F(Installation, UnknownFormatWritesNothing) {
  const auto result = install({0x50, 0x4B, 0x03, 0x05, 0, 0, 0, 0});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::UnknownPackageFormat);
  EXPECT_EQ(result.error().message, "invalid updater binary format");
  // The kind is determined before a folder is made, so even an empty one would be a failure here.
  EXPECT_TRUE(names_in(temp_).empty());
  expect_not_started();
}

// A start the system refuses is the page's answer: no clean-up, no exit, the installer file stays.
TEST_F(Installation, RefusedStartIsReportedAndTheProgramGoesOn) {
  refused_start_ = "Exec format error (os error 8)";
  const auto result = install({'M', 'Z'});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::InstallerStart);
  EXPECT_EQ(result.error().message, "Exec format error (os error 8)");
  // The journal stops at the attempt: neither the hook nor the exit may follow, because the
  // program has to keep running to report the error.
  EXPECT_EQ(journal_, (Texts{"start"}));
  EXPECT_TRUE(fs::is_regular_file(update_folder() / "Kelvo Test-1.2.3-beta.1-installer.exe"));
}

// The slot is held by a shared claim and not by a call to give it back. Every copy counts, so the
// work can pass its claim to a task and the slot stays taken until the last holder lets go.
TEST(InstallationSlot, OneInstallationAtATime) {
  InstallationSlot slot;
  auto first = slot.claim();
  ASSERT_TRUE(first);
  auto copy = *first;  // as a task's copy of it
  const auto second = slot.claim();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, UpdaterErrorKind::InstallationUnderWay);
  EXPECT_EQ(second.error().message, "an update is already being installed");
  // Drops one of two holders, so the next claim must still be refused.
  first->reset();
  EXPECT_FALSE(slot.claim()) << "a copy of the claim still holds the slot";
  copy.reset();
  // The claim made here is a temporary, so it is given up again at the end of the statement.
  EXPECT_TRUE(slot.claim()) << "the slot is free once every copy is gone";
}

TEST_F(Installation, UnusableTemporaryFolderIsAFileSystemError) {
  // The parent is missing as well, so making a single folder level inside it cannot succeed.
  kelvo::platform::set_environment_variable(temp_variable, utf8(root_ / "missing" / "deeper"));
  const auto result = install({'M', 'Z'});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::FileSystem);
  // The wording and number differ between systems, so only the form is checked: some text, then
  // the system's error number in brackets at the end.
  EXPECT_TRUE(std::regex_search(result.error().message, std::regex(R"(.+ \(os error [0-9]+\)$)")))
      << result.error().message;
  expect_not_started();
}

// One archive and what must come of it. On failing rows installer and kind are empty and must not
// be read; an empty error marks success.
struct ZipCase {
  const char* name;
  std::vector<ZipEntry> entries;
  std::optional<const char*> installer;  // the file started, relative to the update folder
  std::optional<InstallerKind> kind;
  const char* error;  // "" on success; else the start of the message
};

TEST_F(Installation, ZipArchives) {
  // Only files at the top level count as installers, and neither folders nor names such as .exe,
  // which has no stem, qualify. Extensions are compared by case, so SETUP.EXE is not found. The
  // "parent folder" row puts a usable setup.exe before the bad entry: the archive is still refused
  // as a whole. Names in messages appear as the archive spells them, backslashes included.
  const ZipCase cases[] = {
      {"top-level exe",
       {{"readme.txt", "read me"}, {"setup.exe", "MZ setup"}},
       "setup.exe",
       InstallerKind::Nsis,
       ""},
      {"top-level msi", {{"setup.msi", "msi"}}, "setup.msi", InstallerKind::Msi, ""},
      {"capital EXE",
       {{"SETUP.EXE", "MZ"}},
       std::nullopt,
       std::nullopt,
       "binary for the current target not found in the archive"},
      {"installer in a sub-folder only",
       {{"bin/", "", ZipEntry::Folder}, {"bin/setup.exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "binary for the current target not found in the archive"},
      {"folder made implicitly",
       {{"bin/setup.exe", "MZ"}, {"setup.msi", "msi"}},
       "setup.msi",
       InstallerKind::Msi,
       ""},
      {"folder named like an installer",
       {{"app.exe/", "", ZipEntry::Folder}, {"app.exe/readme.txt", "not an installer"}},
       std::nullopt,
       std::nullopt,
       "binary for the current target not found in the archive"},
      {"folder named like an installer beside the real one",
       {{"app.msi/", "", ZipEntry::Folder}, {"setup.exe", "MZ"}, {"app.msi/setup.exe", "MZ"}},
       "setup.exe",
       InstallerKind::Nsis,
       ""},
      {"only a leading dot",
       {{".exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "binary for the current target not found in the archive"},
      {"parent folder",
       {{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "invalid Zip archive: entry ../evil.exe leaves the extraction folder"},
      {"parent folder with backslashes",
       {{"a\\..\\..\\evil.exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "invalid Zip archive: entry a\\..\\..\\evil.exe leaves the extraction folder"},
      {"absolute path",
       {{"/abs.exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "invalid Zip archive: entry /abs.exe has an absolute path"},
      {"drive letter",
       {{"C:/x.exe", "MZ"}},
       std::nullopt,
       std::nullopt,
       "invalid Zip archive: entry C:/x.exe names a drive or stream"},
      {"symbolic link",
       {{"setup.exe", "/usr/bin/true", ZipEntry::Link}},
       std::nullopt,
       std::nullopt,
       "invalid Zip archive: entry setup.exe is a symbolic link"},
  };
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty temporary folder, because the count of names at the end of the
    // round expects exactly one.
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    journal_.clear();
    started_.reset();
    const auto result = install(make_zip(c.entries, scratch_));
    const fs::path folder = update_folder();
    if (c.error[0] == '\0') {
      ASSERT_TRUE(result) << result.error().message;
      ASSERT_TRUE(started_);
      // An executable is started directly, while an MSI is handed to msiexec and its path appears
      // among the parameters. Reading c.installer is valid here since every successful row sets
      // it.
      EXPECT_EQ(started_->file, c.kind == InstallerKind::Msi ? "msiexec.exe" : utf8(folder / *c.installer));
      if (c.kind == InstallerKind::Msi) {
        EXPECT_TRUE(
            started_->parameters().starts_with("/i \"" + utf8(folder / *c.installer) + "\" /passive"));
      }
      // The whole archive must be unpacked, not just the installer, as an installer may need the
      // files beside it.
      for (const ZipEntry& entry : c.entries) {
        EXPECT_TRUE(fs::exists(folder / fs::path(entry.name))) << entry.name;
      }
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.error);
      // The message's beginning separates the two kinds of failure: an archive that was readable
      // but held no installer, and one that was refused.
      const bool not_found = std::string_view(c.error).starts_with("binary");
      EXPECT_EQ(result.error().kind,
                not_found ? UpdaterErrorKind::NoInstallerInArchive : UpdaterErrorKind::Archive);
      expect_not_started();
      // A refused archive writes nothing, inside the folder or next to it.
      if (result.error().kind == UpdaterErrorKind::Archive) {
        // Every entry has to be vetted before the first is written, or the setup.exe of the
        // "parent folder" row would be left here.
        EXPECT_TRUE(names_in(folder).empty());
      }
      // The one name is the update folder itself; an entry such as ../evil.exe that got out would
      // be a second.
      EXPECT_EQ(names_in(temp_).size(), 1u);
    }
  }
}

// Directory order depends on the file system, so no fixed winner can be named. The expected file
// is taken from a listing of the same folder, passing over c.txt, and the command is then compared
// with whichever kind came first.
TEST_F(Installation, FirstInstallerInListingOrderWins) {
  const auto result =
      install(make_zip({{"b.msi", "msi"}, {"a.exe", "MZ"}, {"c.txt", ""}, {"d.exe", "MZ"}}, scratch_));
  ASSERT_TRUE(result);
  const fs::path folder = update_folder();
  std::string first;
  for (const auto& name : names_in(folder)) {
    if (name.ends_with(".exe") || name.ends_with(".msi")) {
      first = name;
      break;
    }
  }
  ASSERT_TRUE(started_);
  if (first.ends_with(".msi")) {
    EXPECT_EQ(started_->file, "msiexec.exe");
    EXPECT_TRUE(started_->parameters().starts_with("/i \"" + utf8(folder / first) + "\""));
  } else {
    EXPECT_EQ(started_->file, utf8(folder / first));
  }
}

TEST_F(Installation, EmptyArchiveHoldsNoInstaller) {
  // A valid Zip archive without entries is just this 22-byte closing record, with every count and
  // size zero. It gets past the kind check and opens, so the failure comes from the search for an
  // installer.
  Bytes end_of_directory_only(22, 0);
  end_of_directory_only[0] = 0x50;
  end_of_directory_only[1] = 0x4B;
  end_of_directory_only[2] = 0x05;
  end_of_directory_only[3] = 0x06;
  const auto result = install(end_of_directory_only);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::NoInstallerInArchive);
  EXPECT_EQ(result.error().message, "binary for the current target not found in the archive");
  EXPECT_TRUE(names_in(update_folder()).empty());
  expect_not_started();
}

// Replaces the compression method of every entry, in local and central headers alike.
Bytes with_compression_method(Bytes archive, std::uint16_t method) {
  // The bound keeps the furthest access in range: a central header's method ends at at + 11, which
  // must be below the size.
  for (std::size_t at = 0; at + 12 < archive.size(); ++at) {
    if (archive[at] != 'P' || archive[at + 1] != 'K') continue;
    std::size_t field = 0;
    // The method sits 8 bytes into a local header and 10 into a central one. Both copies are
    // changed so that they agree, and the archive fails for its method and not for a mismatch.
    if (archive[at + 2] == 3 && archive[at + 3] == 4) field = at + 8;
    if (archive[at + 2] == 1 && archive[at + 3] == 2) field = at + 10;
    // Zero can mean "no header here", as a field that was found is at least 8.
    if (field == 0) continue;
    // Written low byte first, as Zip stores numbers: 97 becomes 97, 0.
    archive[field] = static_cast<std::uint8_t>(method);
    archive[field + 1] = static_cast<std::uint8_t>(method >> 8);
  }
  return archive;
}

TEST_F(Installation, BrokenArchives) {
  std::string noise(5000, '\0');
  // A fixed seed gives the same bytes in each run, and random bytes hardly compress, so the
  // entry's data stays long enough to be damaged at a known place.
  std::mt19937 random(3);
  for (char& c : noise) c = static_cast<char>(random());
  const Bytes good = make_zip({{"setup.exe", noise}}, scratch_);
  Bytes corrupt_data = good;
  // The local header's 30 bytes and the 9 of the name come before the data. Flipping a byte
  // further in leaves the structure readable, so the damage shows only when the checksum is
  // compared.
  corrupt_data[60] ^= 0xFF;  // inside the compressed data of the only entry
  // The reasons are libzip's own.
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes(good.begin(), good.begin() + 40), "invalid Zip archive: Not a zip archive"},
      {{0x50, 0x4B, 0x05, 0x06}, "invalid Zip archive: Not a zip archive"},
      {corrupt_data, "invalid Zip archive: CRC error"},
      {with_compression_method(good, 97), "unsupported Zip archive: Compression method not supported"},
  };
  // All four begin with a Zip signature, so they pass the kind check and fail only once libzip
  // opens or reads them. An unsupported method has its own message prefix but shares the Archive
  // kind.
  for (const auto& [archive, text] : cases) {
    const auto result = install(archive);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().kind, UpdaterErrorKind::Archive);
    EXPECT_EQ(result.error().message, text);
    expect_not_started();
  }
}

}  // namespace
