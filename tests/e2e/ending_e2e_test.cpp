// Ends from outside the page: signals go through the loop as a window close does; the code a page asked
// for stands however the loop then ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "child_process.hpp"
#include "page_server.hpp"
#include "read_file.hpp"
#include "scratch_folder.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

// One row per signal: `number` is what the test sends, `name` is both the text expected in the log
// record and the suffix of the test's name.
struct EndingSignal {
  int number;
  std::string name;
  // GoogleTest finds this by argument-dependent lookup; without it a failure would print the row
  // as raw bytes.
  friend void PrintTo(const EndingSignal& row, std::ostream* out) { *out << row.name; }
};

class EndingOnSignal : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EndingOnSignal, RunsTheExitListenersAndEndsWithZero) {
  ScratchFolder data, state;
  PageServer server("ending/listener.html", KELVO_E2E_PORT);
  ChildProcess shell(KELVO_E2E_PROGRAM, {},
                     {{"XDG_DATA_HOME", data.path().string()}, {"XDG_STATE_HOME", state.path().string()}});
  // The signal must wait for this report: sent earlier, it could end the shell before the page
  // listens, and no "exit" report would come.
  ASSERT_TRUE(server.wait_for_report("listening", 60s)) << shell.standard_error();

  kill(shell.pid(), GetParam().number);
  const auto heard = server.wait_for_report("exit", 30s);
  ASSERT_TRUE(heard) << shell.standard_error();
  EXPECT_EQ((*heard)["code"], 0);
  EXPECT_EQ(shell.wait_for_exit(30s), 0);
  // One record, in the log file and on standard error alike.
  const std::string record = "INFO kelvo::process: ending on " + GetParam().name + "\n";
  for (const std::string& log :
       {kelvo::testing::read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log"), shell.standard_error()}) {
    const auto at = log.find(record);
    EXPECT_NE(at, std::string::npos) << log;
    // Searching from one past the first hit finds a repeated record. If there was no hit, `at + 1`
    // wraps from npos to 0, so the whole log is searched again and only the check above fails.
    EXPECT_EQ(log.find(record, at + 1), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingOnSignal,
                         ::testing::Values(EndingSignal{SIGTERM, "SIGTERM"}, EndingSignal{SIGINT, "SIGINT"},
                                           EndingSignal{SIGHUP, "SIGHUP"}),
                         [](const auto& row) { return row.param.name; });

TEST(Ending, AWindowClosedWhileTheExitWaitsForTheListenersKeepsThePagesCode) {
  ScratchFolder data;
  PageServer server("ending/held.html", KELVO_E2E_PORT);
  ChildProcess shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  // The close below must come after this report, which shows that the exit with code 5 is already
  // under way.
  const auto heard = server.wait_for_report("exit", 60s);
  ASSERT_TRUE(heard) << shell.standard_error();
  EXPECT_EQ((*heard)["code"], 5);
  XClient x;
  const auto window = x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(window);
  x.request_close(*window);
  // A close that replaced the pending exit would not end with the page's 5.
  EXPECT_EQ(shell.wait_for_exit(30s), 5);
}

}  // namespace
}  // namespace kelvo::e2e
