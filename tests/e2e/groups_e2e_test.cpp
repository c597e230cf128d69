// The path, event and application-listener commands from a real page, through the page client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the shell in folders made for this test, so each expected path can be computed exactly. One
// report carries the results of the calls; a second, sent as the shell exits, carries the exit
// code.
TEST(Groups, PathEventAndExitListenerCommandsFromThePage) {
  ScratchFolder scratch;
  const auto root = scratch.path();
  std::filesystem::create_directories(root / "home");
  std::filesystem::create_directories(root / "config");
  // Only the documents folder is configured, which is why "music" below expects an error. The
  // temporary stream closes at the end of this statement, so the file is complete before the shell
  // starts.
  std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  PageServer server("groups/index.html", KELVO_E2E_PORT);
  const std::string home = (root / "home").string(), config = (root / "config").string();
  // These values replace the inherited ones, so the user's real folders stay out of the test. With
  // config as XDG_CONFIG_HOME, "appConfig" resolves below it.
  ChildProcess shell(KELVO_E2E_PROGRAM, {},
                     {{"XDG_DATA_HOME", (root / "data").string()},
                      {"HOME", home},
                      {"XDG_CONFIG_HOME", config},
                      {"XDG_STATE_HOME", (root / "state").string()}});

  const auto seen = server.wait_for_report("groups", 60s);
  ASSERT_TRUE(seen) << shell.standard_error();
  // Both helpers wrap a value in a one-key object, the shape in which the page reports a call:
  // ok(".") gives {"ok": "."}.
  const auto ok = [](json value) { return json{{"ok", std::move(value)}}; };
  const auto error = [](json value) { return json{{"error", std::move(value)}}; };
  const std::pair<std::string, json> expected[] = {
      {"home", ok(home)},
      {"homeByNumber", ok(home)},
      {"documents", ok(home + "/Papers")},
      {"music", error("the system has no music folder for this user")},
      {"appConfig", ok(config + "/com.velmarks.cms/settings.json")},
      {"appLog", ok((root / "state").string() + "/com.velmarks.cms/logs")},
      {"nowhere",
       error("invalid args `directory` for command `resolve_directory`: unknown variant `nowhere`, expected one of "
             "`home`, `data`, `localData`, `config`, `cache`, `log`, `desktop`, `documents`, `downloads`, "
             "`pictures`, `music`, `videos`, `temp`, `resources`, `appData`, `appLocalData`, `appConfig`, "
             "`appCache`, `appLog`")},
      {"normalize", ok("a/b/d/")},
      {"normalizeEmpty", ok(".")},
      {"join", ok("a/c")},
      {"joinNothing", ok(".")},
      {"resolve", ok("/x/z")},
      {"dirname", ok("/a")},
      {"dirnameRoot", ok("/")},
      {"extnameDotfile", ok("")},
      {"extname", ok(".gz")},
      {"basename", ok("b.txt")},
      {"basenameExt", ok("b")},
      {"isAbsolute", ok(true)},
      {"isRelative", ok(false)},
      {"joinNotAList", error("invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence")},
      {"badEventName",
       error("invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, "
             "`/`, `:` and `_`, and not be empty")},
      // The page's own listener hears emit and what is addressed to its labels, not "elsewhere"; after it
      // stopped it hears nothing. The listener of everything hears it all; the one-shot listener, one event.
      {"heard", {{"own", {{{"n", 1}}, 3, 4}}, {"any", {{{"n", 1}}, 2, 3, 4, 5, "last"}}, {"once", {"first"}}}},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed name tells which entry failed.
  for (const auto& [name, value] : expected) EXPECT_EQ((*seen)[name], value) << name;

  // This report has to leave the page before the process ends, so it is awaited first.
  const auto exit = server.wait_for_report("exit", 30s);
  ASSERT_TRUE(exit) << "the exit listener did not report before the shell ended";
  EXPECT_EQ(*exit, (json{{"code", 9}}));
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code);
  // The listener and the process status must agree on 9. A shell killed by a signal would give 128
  // or more instead.
  EXPECT_EQ(*code, 9);
}

}  // namespace
}  // namespace kelvo::e2e
