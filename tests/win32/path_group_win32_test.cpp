// The path group on Windows: well-known folders through the known-folder store, and Windows path rules.
#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "startup.hpp"
#include "fake_event_loop.hpp"
#include "platform/wide_text.hpp"
#include "shell/builtin/path_group.hpp"
#include "shell/command_group.hpp"

namespace kelvo {
namespace {

using nlohmann::json;

// The known folder as the system reports it, asked independently of the program's own code.
std::string known_folder(const KNOWNFOLDERID& id) {
  // Starts as null so that the free below is valid even when the lookup fails without giving back
  // a buffer.
  PWSTR path = nullptr;
  std::string text;
  // KF_FLAG_DONT_VERIFY returns the path without checking that the folder exists, so a missing
  // Music folder still gives a row to compare. A failed lookup leaves the text empty, which the
  // callers assert against.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) text = platform::narrow(path);
  // The shell allocates the buffer and the caller owns it; CoTaskMemFree ignores null, so success
  // and failure share this line.
  CoTaskMemFree(path);
  return text;
}

// The length limit keeps a drive root whole: "C:\Temp\" becomes "C:\Temp", but "C:\" has three
// characters and stays, since "C:" alone would mean the drive's current folder.
std::string without_trailing_separator(std::string text) {
  while (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

// Each test gets its own app and command group, and calls commands directly through the group
// rather than from a page.
class PathGroupWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = make_application_context({});
    // A fatal failure here makes GoogleTest skip the test body, so no test dereferences an empty
    // app.
    ASSERT_TRUE(context);
    app = std::make_unique<shell::App>(std::move(*context), shell::ExtensionList{},
                                       std::make_unique<testing::FakeEventLoop>());
    app->mark_ui_thread();
    // The identifier is read back from the app because the local context has been moved from by
    // now.
    group.emplace("path", shell::path_commands(), shell::PathGroupUses{app->context().config.identifier});
  }

  // Runs one path command and returns (ok, value).
  std::pair<bool, json> call(const std::string& command, json args) {
    // A command that never responds leaves this value, so it reads as a failure with null.
    std::pair<bool, json> answer{false, nullptr};
    // The responder writes to a local by reference, so this helper suits only commands that answer
    // before invoke returns.
    shell::Invocation invocation{command, std::move(args), {"main", "main", ""},
                                 shell::Responder([&](bool ok, json value) { answer = {ok, std::move(value)}; }),
                                 {}};
    shell::CommandCall page_call(app->pages(), app->channels(), invocation);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(group->invoke(page_call), shell::CommandLookup::Found);
    return answer;
  }

  std::unique_ptr<shell::App> app;
  std::optional<shell::CommandGroup<shell::PathGroupUses>> group;
};

TEST_F(PathGroupWin32, DirectoriesAreTheKnownFolders) {
  const std::string roaming = known_folder(FOLDERID_RoamingAppData), local = known_folder(FOLDERID_LocalAppData);
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(local.empty());
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = GetTempPathW(MAX_PATH + 1, temp);
  wchar_t executable[MAX_PATH];
  const DWORD executable_length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
  std::string program = platform::narrow(std::wstring_view(executable, executable_length));
  // Cuts the file name and its separator: "C:\out\test.exe" leaves "C:\out", the folder expected
  // for resources.
  program.erase(program.rfind('\\'));

  // The key is JSON because a directory may be given by name or by number: "appData" and 15 must
  // give the same folder.
  const std::pair<json, std::string> rows[] = {
      {"home", known_folder(FOLDERID_Profile)},
      {"data", roaming},
      {"config", roaming},
      {"localData", local},
      {"cache", local},
      {"log", local},
      {"desktop", known_folder(FOLDERID_Desktop)},
      {"documents", known_folder(FOLDERID_Documents)},
      {"downloads", known_folder(FOLDERID_Downloads)},
      {"pictures", known_folder(FOLDERID_Pictures)},
      {"music", known_folder(FOLDERID_Music)},
      {"videos", known_folder(FOLDERID_Videos)},
      {"temp", without_trailing_separator(platform::narrow(std::wstring_view(temp, temp_length)))},
      {"resources", program},
      {"appData", roaming + "\\com.velmarks.cms"},
      {15, roaming + "\\com.velmarks.cms"},
      {"appLocalData", local + "\\com.velmarks.cms"},
      {"appConfig", roaming + "\\com.velmarks.cms"},
      {"appCache", local + "\\com.velmarks.cms"},
      {"appLog", local + "\\com.velmarks.cms\\logs"},
  };
  for (const auto& [directory, expected] : rows) {
    // Stops at an empty expectation, so a failed lookup in the table cannot match an equally empty
    // answer.
    ASSERT_FALSE(expected.empty()) << directory;
    const auto [ok, value] = call("resolve_directory", {{"directory", directory}});
    EXPECT_TRUE(ok) << directory << ": " << value;
    EXPECT_EQ(value, expected) << directory;
  }
  // The extra path is appended and then normalised: "a" and ".." cancel out, leaving "b\c.json".
  EXPECT_EQ(call("resolve_directory", {{"directory", "appConfig"}, {"path", "a/../b/c.json"}}).second,
            roaming + "\\com.velmarks.cms\\b\\c.json");
}

// In the share row the first ".." removes "x" and the second has no effect, because
// "\\server\share\" is a root. "C:foo" is relative to the current folder of drive C, hence not
// absolute.
TEST_F(PathGroupWin32, PathHelpersUseWindowsRules) {
  const struct {
    std::string command;
    json args;
    json expected;
  } rows[] = {
      {"normalize", {{"path", "C:/a//b/../c/"}}, "C:\\a\\c\\"},
      {"normalize", {{"path", "//server/share/x/../.."}}, "\\\\server\\share\\"},
      {"join", {{"paths", {"C:\\a", "..", "b/c"}}}, "C:\\b\\c"},
      {"dirname", {{"path", "\\\\server\\share\\file.txt"}}, "\\\\server\\share\\"},
      {"basename", {{"path", "C:foo.txt"}, {"ext", ".txt"}}, "foo"},
      {"extname", {{"path", "C:\\dir.d\\.bashrc"}}, ""},
      {"is_absolute", {{"path", "C:foo"}}, false},
      {"is_absolute", {{"path", "\\\\server\\share"}}, true},
      {"resolve", {{"paths", {"D:\\x", "..\\y"}}}, "D:\\y"},
  };
  for (const auto& row : rows) {
    const auto [ok, value] = call(row.command, row.args);
    EXPECT_TRUE(ok) << row.command << ": " << value;
    EXPECT_EQ(value, row.expected) << row.command << " " << row.args.dump();
  }
  // A relative path resolves against the current folder, a drive-qualified one with "\".
  wchar_t current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  const std::string folder = without_trailing_separator(platform::narrow(std::wstring_view(current, length)));
  EXPECT_EQ(call("resolve", {{"paths", {"x/y"}}}).second, folder + "\\x\\y");
}

}  // namespace
}  // namespace kelvo
