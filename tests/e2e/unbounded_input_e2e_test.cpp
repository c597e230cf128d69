// Page input of any size against the real program: while a page or a frame of another site attacks, the
// window answers the window manager within 2 s, the attack is refused with its limit's text, and once the
// page has reloaded the shell's resident memory is back within 20 MiB of where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "shell_session.hpp"
#include "wait_until.hpp"
#include "window_answers.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

struct Attack {
  const char* page;                                                        // under pages/unbounded
  std::function<void(const json& outcome, const std::string& err)> check;  // the page's report, standard error
};

json acl_refusal(const std::string& identifier) { return {{"error", "Command " + identifier + " not allowed by ACL"}}; }

void run_attack(const Attack& attack) {
  ScratchFolder data, site;
  fs::copy(fs::path(KELVO_E2E_PAGES) / "unbounded", site.path() / "unbounded");
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "report.js", site.path() / "report.js");
  PageServer local(std::string("unbounded/") + attack.page, local_port, site.path().string());
  PageServer foreign(std::string("unbounded/") + attack.page, foreign_port, site.path().string());
  ShellSession session(data.path());
  ASSERT_TRUE(local.wait_for_report("ready", 60s)) << attack.page << session.shell.standard_error();
  std::this_thread::sleep_for(2s);  // the first load settles
  const double before = resident_mib(session.shell.pid());

  WindowAnswers answers("Kelvo", 2s);
  std::ofstream(site.path() / "go") << "go";
  const auto outcome = local.wait_for_report("attacked", 120s);
  const bool reloaded = outcome && local.wait_for_report("reloaded", 60s);
  // The engine frees what the old document held, and the script values of the calls, in its own time.
  double after = 0;
  (void)test::wait_until([&] { return (after = resident_mib(session.shell.pid())) - before < 20.0; }, 30s, 500ms);
  ::testing::Test::RecordProperty("after_reload_rise_mib", static_cast<int>(after - before));
  const auto seen = answers.stop();

  ASSERT_TRUE(outcome) << attack.page << ": the attack did not end";
  EXPECT_TRUE(reloaded) << attack.page << ": the page did not reload";
  EXPECT_TRUE(seen.window_found);
  EXPECT_EQ(seen.missed, 0) << attack.page << ": of " << seen.pings << " pings, " << seen.missed
                            << " had no answer within 2 s";
  EXPECT_LT(after - before, 20.0) << attack.page << ": " << before << " MiB before, " << after << " MiB after";
  const std::string standard_error = session.shell.standard_error();
  attack.check(*outcome, standard_error);
  EXPECT_EQ(session.close_and_wait(), 0) << attack.page;
}

TEST(UnboundedInput, AFrameSendingAMillionObjectsIsRefusedAndTheWindowAnswers) {
  run_attack({"objects.html", [](const json& outcome, const std::string&) {
                EXPECT_EQ(outcome["refusals"], json::array({acl_refusal("plugin:app|version"),
                                                           acl_refusal("plugin:app|version"),
                                                           acl_refusal("plugin:app|version")}));
              }});
}

// Standard error gets a few lines a second, with the address cut short and without its password, and a
// count of the lines held back.
TEST(UnboundedInput, DroppedCallsOfAFrameAreReportedFewAndWithoutSecrets) {
  run_attack({"noisy.html", [](const json& outcome, const std::string& standard_error) {
                EXPECT_GT(outcome["sent"].get<int>(), 400) << outcome;
                EXPECT_EQ(standard_error.find("hunter2"), std::string::npos);
                EXPECT_NE(standard_error.find("dropped a page call whose invoke key does not match this run's"),
                          std::string::npos);
                EXPECT_NE(standard_error.find(" more suppressed\n"), std::string::npos);
                EXPECT_LT(standard_error.size(), 256u * 1024) << standard_error.substr(0, 2000);
              }});
}

TEST(UnboundedInput, LargeEmitsToManyListenersAreRefusedAndTheWindowAnswers) {
  run_attack({"events.html", [](const json& outcome, const std::string&) {
                EXPECT_EQ(outcome["text"], (json{{"error", "the event's payload of 8388610 bytes to 1000 listeners is "
                                                           "more than 67108864 bytes"}}));
                EXPECT_EQ(outcome["numbers"], (json{{"error", "the event's payload of 1723899 bytes to 1000 listeners "
                                                              "is more than 67108864 bytes"}}));
                EXPECT_EQ(outcome["fair"], (json{{"ok", nullptr}}));
              }});
}

TEST(UnboundedInput, LongEventNamesAndLabelsAreRefused) {
  run_attack({"names.html", [](const json& outcome, const std::string&) {
                EXPECT_EQ(outcome["names"], json::array({{{"error", "invalid args `event` for command `listen`: the event name is longer "
                                                               "than 256 bytes"}}}));
                EXPECT_EQ(outcome["label"],
                          (json{{"error", "invalid args `target` for command `listen`: the label is longer than 128 bytes"}}));
              }});
}

TEST(UnboundedInput, WhatAPageFilledItsTablesWithGoesWithTheReload) {
  run_attack({"tables.html", [](const json& outcome, const std::string&) {
                EXPECT_EQ(outcome["trays"], (json{{"tried", 10000}, {"refused", 10000 - 8}}));
                EXPECT_EQ(outcome["listeners"], (json{{"tried", 5000}, {"refused", 5000 - 1024}}));
                EXPECT_EQ(outcome["images"], (json{{"tried", 2000}, {"refused", 2000 - 1024}}));
              }});
}

}  // namespace
}  // namespace kelvo::e2e
