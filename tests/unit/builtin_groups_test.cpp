// The path, event and application-listener commands through the real bridge, with a headless loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "startup.hpp"
#include "wait_until.hpp"
#include "fake_event_loop.hpp"
#include "page_answer.hpp"
#include "platform/known_folders.hpp"
#include "shell/builtin/path_rules.hpp"

namespace kelvo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::Answer;
using testing::FakeEventLoop;

// Runs the program; `script` runs inside the loop once the main window's web view exists.
int run_program(const std::function<void(FakeEventLoop&)>& script) {
  // The seams hold `script` by reference, which is enough because start() returns only after the
  // loop has ended.
  StartupSeams seams;
  seams.make_loop = [&]() -> Result<std::unique_ptr<shell::EventLoop>> {
    auto made = std::make_unique<FakeEventLoop>();
    // The task keeps a plain pointer to the loop it is queued in, so the loop is there whenever
    // the task runs. It is taken before `made` is handed over.
    made->post([fake = made.get(), &script] { script(*fake); });
    return made;
  };
  return start(seams);
}

// One page call from the main window's local page, answered at once (every command here answers at once).
Answer call(FakeEventLoop& fake, const std::string& cmd, json args) {
  const std::string& page = fake.setups.at(0).page_script;
  // The key is what stands between the quotes of this line of the page's script. Without it the
  // bridge would not answer.
  const auto at = page.find("const invokeKey = \"") + 19;
  const json message{{"cmd", cmd},       {"callback", 1},
                     {"error", 2},       {"payload", std::move(args)},
                     {"options", json::object()}, {"key", page.substr(at, page.find('"', at) - at)}};
  Answer answer;
  bool delivered = false;
  const kelvo::shell::CallingDocument document{
      .url = "http://localhost:5173/", .origin = "http://localhost:5173", .id = "main-document", .main_frame = true};
  fake.setups.at(0).on_message(document, message.dump(), [&](std::string text) {
    const json reply = json::parse(text);
    delivered = true;
    // Success means that callback 1 was used; callback 2 carries an error text in the same `value`
    // member.
    answer = {reply["id"] == 1, reply["value"]};
  });
  EXPECT_TRUE(delivered) << cmd;
  return answer;
}

// The channel messages the page received, in order, as (channel id, message).
std::vector<std::pair<int, json>> channel_messages(const FakeEventLoop& fake) {
  // Reads what the loop has collected since the program started, so a test compares the whole
  // history and not the last step. Messages that are not from a channel are skipped. It expects
  // inline messages: a large one is announced with a `dataId` and has no `message`.
  std::vector<std::pair<int, json>> messages;
  for (const auto& posted : fake.posted) {
    const json envelope = json::parse(posted.message);
    if (envelope.contains("channel")) messages.emplace_back(envelope["channel"].get<int>(), envelope["message"]);
  }
  return messages;
}

TEST(BuiltinGroups, MalformedArgumentsAreRefusedWithTheArgumentErrorText) {
  // The order matters, both for the error text and for the numbers: a directory's number is its
  // place in this list, from `home` as 1 to `appLog` as 19.
  const std::string directories =
      "`home`, `data`, `localData`, `config`, `cache`, `log`, `desktop`, `documents`, `downloads`, `pictures`, "
      "`music`, `videos`, `temp`, `resources`, `appData`, `appLocalData`, `appConfig`, `appCache`, `appLog`";
  // The error is compared whole, with the argument, the command and the reason. For directory
  // numbers, 0 and 20 are the nearest values outside the list; an event name may neither hold a
  // space nor be empty.
  const struct {
    std::string cmd;
    json args;
    std::string error;
  } rows[] = {
      {"plugin:path|resolve_directory", json::object(),
       "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key "
       "directory"},
      {"plugin:path|resolve_directory", {{"directory", "nowhere"}},
       "invalid args `directory` for command `resolve_directory`: unknown variant `nowhere`, expected one of " +
           directories},
      {"plugin:path|resolve_directory", {{"directory", 0}},
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `0`, expected a directory "
       "number from 1 to 19"},
      {"plugin:path|resolve_directory", {{"directory", 20}},
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `20`, expected a "
       "directory number from 1 to 19"},
      {"plugin:path|resolve_directory", {{"directory", true}},
       "invalid args `directory` for command `resolve_directory`: invalid type: boolean `true`, expected a "
       "directory name or number"},
      {"plugin:path|resolve_directory", {{"directory", "home"}, {"path", 3}},
       "invalid args `path` for command `resolve_directory`: invalid type: integer `3`, expected a string"},
      {"plugin:path|join", {{"paths", "a"}},
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"plugin:path|resolve", {{"paths", {"a", 1}}},
       "invalid args `paths` for command `resolve`: invalid type: integer `1`, expected a string"},
      {"plugin:path|normalize", json::object(),
       "invalid args `path` for command `normalize`: command normalize missing required key path"},
      {"plugin:path|basename", {{"path", "a"}, {"ext", false}},
       "invalid args `ext` for command `basename`: invalid type: boolean `false`, expected a string"},
      {"plugin:event|listen", {{"event", "a b"}, {"handler", "__CHANNEL__:1"}},
       "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, "
       "`/`, `:` and `_`, and not be empty"},
      {"plugin:event|emit", {{"event", ""}},
       "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, `/`, "
       "`:` and `_`, and not be empty"},
      {"plugin:event|listen", {{"event", "a"}, {"handler", 5}},
       "invalid args `handler` for command `listen`: invalid channel value `5`, expected a string in the "
       "`__CHANNEL__:ID` format"},
      {"plugin:event|listen", {{"event", "a"}, {"target", {{"kind", "Tab"}}}, {"handler", "__CHANNEL__:1"}},
       "invalid args `target` for command `listen`: unknown variant `Tab`, expected one of `Any`, `AnyLabel`, "
       "`Window`, `Webview`"},
      {"plugin:event|unlisten", {{"event", "a"}, {"eventId", -1}},
       "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected u32"},
      {"plugin:event|emit_to", {{"event", "a"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"plugin:app|register_listener", {{"event", "close"}, {"handler", "__CHANNEL__:1"}},
       "invalid args `event` for command `register_listener`: unknown variant `close`, expected `exitRequested` "
       "or `themeChanged`"},
      {"plugin:app|register_listener", {{"event", "themeChanged"}},
       "invalid args `handler` for command `register_listener`: command register_listener missing required key "
       "handler"},
      {"plugin:app|remove_listener", {{"event", "exitRequested"}},
       "invalid args `id` for command `remove_listener`: command remove_listener missing required key id"},
  };
  EXPECT_EQ(run_program([&](FakeEventLoop& fake) {
              for (const auto& row : rows) {
                // The rows share one run, so a refused call must also leave the bridge fit to
                // answer the next.
                const auto answer = call(fake, row.cmd, row.args);
                EXPECT_FALSE(answer.ok) << row.cmd << " " << row.args.dump();
                EXPECT_EQ(answer.value, row.error) << row.cmd << " " << row.args.dump();
              }
              fake.close_window("main");
            }),
            0);
}

TEST(BuiltinGroups, PathCommandsFollowThePlatformsRules) {
  // Both columns are written out, and the running platform picks one. On POSIX a backslash is an
  // ordinary character, so `C:\a` is a relative name whose folder is `.`, while Windows sees a
  // drive's root.
  const bool windows = shell::native_path_rules.style() == shell::PathStyle::Windows;
  // In the first row `.` goes and `..` cancels `b`, which leaves `a/c/` with its closing
  // separator. In the second the empty part is skipped and `a/b/../c` becomes `a/c`.
  const struct {
    std::string cmd;
    json args;
    json posix, win;
  } rows[] = {
      {"normalize", {{"path", "a/./b/../c/"}}, "a/c/", "a\\c\\"},
      {"join", {{"paths", {"a", "", "b/", "../c"}}}, "a/c", "a\\c"},
      {"join", {{"paths", json::array()}}, ".", "."},
      {"dirname", {{"path", "/a/b/"}}, "/a", "/a"},
      {"dirname", {{"path", "C:\\a"}}, ".", "C:\\"},
      {"extname", {{"path", ".bashrc"}}, "", ""},
      {"extname", {{"path", "a/b.tar.gz"}}, ".gz", ".gz"},
      {"basename", {{"path", "a/b.txt"}}, "b.txt", "b.txt"},
      {"basename", {{"path", "a/b.txt"}, {"ext", ".txt"}}, "b", "b"},
      {"basename", {{"path", "a\\b.txt"}, {"ext", ".txt"}}, "a\\b", "b"},
      {"is_absolute", {{"path", "/a"}}, true, true},
      {"is_absolute", {{"path", "C:\\a"}}, false, true},
      {"resolve", {{"paths", {"/x", "y", "..", "z"}}}, "/x/z", nullptr},
  };
  run_program([&](FakeEventLoop& fake) {
    for (const auto& row : rows) {
      const json& expected = windows ? row.win : row.posix;
      // null marks a row without a fixed answer: on Windows `/x` names no drive, so the result
      // would depend on the current one.
      if (expected.is_null()) continue;
      const auto answer = call(fake, "plugin:path|" + row.cmd, row.args);
      EXPECT_TRUE(answer.ok) << answer.value;
      EXPECT_EQ(answer.value, expected) << row.cmd << " " << row.args.dump();
    }
    // A relative path resolves against the current folder.
    const auto current = std::filesystem::current_path().u8string();
    const auto resolved = call(fake, "plugin:path|resolve", {{"paths", {"x"}}});
    // The expected value comes from the platform's own join. u8string() may hold another character
    // type than std::string, which is why the path is copied character by character.
    EXPECT_EQ(resolved.value, shell::native_path_rules.join(std::vector<std::string>{
                                  std::string(current.begin(), current.end()), "x"}));
    fake.close_window("main");
  });
}

#ifndef _WIN32
// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Copies the old value before the new one is written, because setenv may invalidate the pointer
  // that getenv returned. A variable that was not set is kept as nullopt, which differs from an
  // empty one.
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // Undone from last to first, so that a variable set twice ends with its original value. If
    // HOME goes from A to B to C, the list holds A and B; B is put back first and A after it.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(BuiltinGroups, DirectoriesFollowTheXdgRules) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("kelvo-dirs-" + std::to_string(::getpid()));
  fs::create_directories(root / "config");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program reads it. Under the XDG rules a user folder that points at the home folder itself
  // is switched off, which is the case for music.
  std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/\"\n";
  // The old values come back when this goes out of scope. The variables must be set before
  // run_program, since the program looks its folders up from them.
  ScopedEnvironment environment;
  environment.set("HOME", (root / "home").string());
  environment.set("XDG_CONFIG_HOME", (root / "config").string());
  // The XDG rules accept absolute paths only, so this value is passed over and `data` falls back
  // to `.local/share` in the home folder.
  environment.set("XDG_DATA_HOME", "relative/is/ignored");
  environment.set("XDG_CACHE_HOME", (root / "cache").string());
  environment.set("XDG_STATE_HOME", (root / "state").string());
  environment.set("TMPDIR", (root / "tmp").string());
  const std::string r = root.string();
  // The first value is a name or a number, both of which the command takes: 1 is `home` and 8 is
  // `documents`. Desktop has no entry in the file and still resolves to its default, and the `app`
  // folders add the application's identifier, with `logs` below it for `appLog`.
  const std::pair<json, json> rows[] = {
      {"home", r + "/home"},
      {1, r + "/home"},
      {"data", r + "/home/.local/share"},
      {"localData", r + "/home/.local/share"},
      {"config", r + "/config"},
      {"cache", r + "/cache"},
      {"log", r + "/state"},
      {"desktop", r + "/home/Desktop"},
      {"documents", r + "/home/Docs"},
      {8, r + "/home/Docs"},
      {"temp", r + "/tmp"},
      {"appData", r + "/home/.local/share/com.velmarks.cms"},
      {"appLocalData", r + "/home/.local/share/com.velmarks.cms"},
      {"appConfig", r + "/config/com.velmarks.cms"},
      {"appCache", r + "/cache/com.velmarks.cms"},
      {"appLog", r + "/state/com.velmarks.cms/logs"},
  };
  run_program([&](FakeEventLoop& fake) {
    for (const auto& [directory, expected] : rows) {
      const auto answer = call(fake, "plugin:path|resolve_directory", {{"directory", directory}});
      EXPECT_TRUE(answer.ok) << directory << ": " << answer.value;
      EXPECT_EQ(answer.value, expected) << directory;
    }
    // The extra path is joined to the folder and normalized: `x/..` cancels out, leaving `y.json`.
    EXPECT_EQ(call(fake, "plugin:path|resolve_directory", {{"directory", "appConfig"}, {"path", "x/../y.json"}}).value,
              r + "/config/com.velmarks.cms/y.json");
    const auto resources = call(fake, "plugin:path|resolve_directory", {{"directory", "resources"}});
    // Where the resources lie depends on how the test program was built, so the test asks for an
    // existing folder and not for a certain path.
    EXPECT_TRUE(resources.ok && fs::exists(resources.value.get<std::string>())) << resources.value;
    // The music folder is disabled, the others have no entry.
    for (const std::string missing : {"music", "pictures", "videos", "downloads"}) {
      // With no folder to name, the command answers with an error and not with a guess or an empty
      // path.
      const auto answer = call(fake, "plugin:path|resolve_directory", {{"directory", missing}});
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, "the system has no " + missing + " folder for this user");
    }
    fake.close_window("main");
  });
  // The folder goes after the program has ended, as the variables still point into it during the
  // run.
  fs::remove_all(root);
}
#endif

TEST(BuiltinGroups, PageEventsReachMatchingListenersOverTheirChannels) {
  run_program([&](FakeEventLoop& fake) {
    // Registered without a target, this listener hears what is meant for its own page. The next
    // one asks for `Any` and also hears events addressed elsewhere.
    const auto own = call(fake, "plugin:event|listen", {{"event", "ready"}, {"handler", "__CHANNEL__:11"}});
    ASSERT_TRUE(own.ok) << own.value;
    const auto everything = call(fake, "plugin:event|listen",
                                 {{"event", "ready"}, {"target", {{"kind", "Any"}}}, {"handler", "__CHANNEL__:12"}});
    ASSERT_TRUE(everything.ok);
    EXPECT_NE(own.value, everything.value);

    EXPECT_TRUE(call(fake, "plugin:event|emit", {{"event", "ready"}, {"payload", {{"n", 1}}}}).ok);
    // Nothing goes by the label `other`, yet the call succeeds. The `Any` listener on channel 12
    // is the one that hears it.
    EXPECT_TRUE(call(fake, "plugin:event|emit_to", {{"target", "other"}, {"event", "ready"}, {"payload", 2}}).ok);
    EXPECT_TRUE(call(fake, "plugin:event|emit_to",
                     {{"target", {{"kind", "Webview"}, {"label", "main"}}}, {"event", "ready"}, {"payload", 3}})
                    .ok);
    // An event nobody listens for is no error and leaves no message behind.
    EXPECT_TRUE(call(fake, "plugin:event|emit", {{"event", "unheard"}, {"payload", 4}}).ok);
    EXPECT_TRUE(call(fake, "plugin:event|unlisten", {{"event", "ready"}, {"eventId", own.value}}).ok);
    EXPECT_TRUE(call(fake, "plugin:event|unlisten", {{"event", "ready"}, {"eventId", own.value}}).ok)
        << "removing twice is no error";
    // Sent after channel 11 was removed and without a payload, so channel 12 alone receives it,
    // with null.
    EXPECT_TRUE(call(fake, "plugin:event|emit", {{"event", "ready"}}).ok);

    // Six messages from four heard events: the first emit reaches both listeners, the one for
    // `other` reaches 12, the one for `main` reaches both, and the last reaches 12. Within an
    // event the earlier listener comes first, and `id` is what the listener's own registration
    // returned.
    const std::vector<std::pair<int, json>> expected = {
        {11, {{"event", "ready"}, {"id", own.value}, {"payload", {{"n", 1}}}}},
        {12, {{"event", "ready"}, {"id", everything.value}, {"payload", {{"n", 1}}}}},
        {12, {{"event", "ready"}, {"id", everything.value}, {"payload", 2}}},
        {11, {{"event", "ready"}, {"id", own.value}, {"payload", 3}}},
        {12, {{"event", "ready"}, {"id", everything.value}, {"payload", 3}}},
        {12, {{"event", "ready"}, {"id", everything.value}, {"payload", nullptr}}},
    };
    EXPECT_EQ(channel_messages(fake), expected);
    fake.close_window("main");
  });
}

TEST(BuiltinGroups, ExitWaitsForThePagesExitListenerUntilItIsRemoved) {
  bool still_running_after_exit = false;
  const int code = run_program([&](FakeEventLoop& fake) {
    // Stays registered to the end. It must not hold the exit back, since it listens for another
    // event.
    const auto theme = call(fake, "plugin:app|register_listener", {{"event", "themeChanged"}, {"handler", "__CHANNEL__:3"}});
    const auto exit = call(fake, "plugin:app|register_listener", {{"event", "exitRequested"}, {"handler", "__CHANNEL__:4"}});
    ASSERT_TRUE(theme.ok && exit.ok);
    fake.change_theme(shell::Theme::Dark);

    // The call is answered with null at once, although the exit itself now waits for the page.
    EXPECT_EQ(call(fake, "plugin:process|exit", {{"code", 4}}).value, nullptr);
    // Noted here and checked after the run, because the loop has ended by the time run_program
    // returns.
    still_running_after_exit = fake.running();
    const std::vector<std::pair<int, json>> expected = {
        {3, {{"event", "themeChanged"}, {"id", theme.value}, {"payload", {{"theme", "dark"}}}}},
        {4, {{"event", "exitRequested"}, {"id", exit.value}, {"payload", {{"code", 4}}}}},
    };
    EXPECT_EQ(channel_messages(fake), expected);
    // Removing the exit listener lets the waiting exit go ahead. No window is closed in this
    // script, so the run's end and its code 4 both come from here.
    EXPECT_TRUE(call(fake, "plugin:app|remove_listener", {{"event", "exitRequested"}, {"id", exit.value}}).ok);
  });
  EXPECT_TRUE(still_running_after_exit);
  EXPECT_EQ(code, 4);
}

TEST(BuiltinGroups, AClosedWindowNoLongerHoldsTheExit) {
  const int code = run_program([&](FakeEventLoop& fake) {
    ASSERT_TRUE(call(fake, "plugin:app|register_listener", {{"event", "exitRequested"}, {"handler", "__CHANNEL__:4"}}).ok);
    // Held back by the listener just registered, so the program is still running when the window
    // is closed.
    EXPECT_TRUE(call(fake, "plugin:process|exit", {{"code", 5}}).ok);
    // The listener goes with its page, so nothing is left to wait for. Closing the last window
    // would by itself end with 0, but the code asked for earlier is kept.
    fake.close_window("main");
  });
  EXPECT_EQ(code, 5) << "the page's code stands over the last window's 0";
}

TEST(BuiltinGroups, TheLastWindowClosedBeforeTheLapsedExitIsHandledKeepsThePagesCode) {
  const int code = run_program([&](FakeEventLoop& fake) {
    ASSERT_TRUE(call(fake, "plugin:app|register_listener", {{"event", "exitRequested"}, {"handler", "__CHANNEL__:4"}}).ok);
    EXPECT_TRUE(call(fake, "plugin:process|exit", {{"code", 5}}).ok);
    const std::size_t before = fake.queued();
    // The listener never lets go: once the grace is over, the exit is queued for the UI thread, and the
    // window closes before the loop gets to it.
    ASSERT_TRUE(test::wait_until([&] { return fake.queued() > before; }, 30s));
    fake.close_window("main");
  });
  EXPECT_EQ(code, 5);
}

}  // namespace
}  // namespace kelvo
