// The program's log, as a user finds it: a file in the per-user log folder holding the updater's records of
// a failed check, with no secret in it, and the reason of a failed start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "read_file.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using kelvo::testing::read_file;

TEST(Log, AFailedCheckIsLoggedWithoutSecrets) {
  ScratchFolder data, state;
  PageServer pages("log/index.html", KELVO_E2E_PORT);
  ChildProcess shell(KELVO_E2E_UPDATE_PROGRAM, {},
                     {{"XDG_DATA_HOME", data.path().string()},
                      {"XDG_STATE_HOME", state.path().string()},
                      {"KELVO_LOG", "debug"}});

  const auto seen = pages.wait_for_report("log", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  ASSERT_TRUE((*seen)["error"].is_string()) << seen->dump();
  const std::string error = (*seen)["error"];

  const fs::path file = state.path() / "com.velmarks.cms" / "logs" / "kelvo.log";
  ASSERT_TRUE(fs::exists(file)) << shell.standard_error();
  const std::string log = read_file(file);
  const std::string endpoint = "https://localhost:" + std::to_string(KELVO_E2E_UPDATE_PORT) + "/manifest.json";
  for (const std::string& record : std::vector<std::string>{
           " DEBUG kelvo::updater: checking for updates " + endpoint + "\n",
           " DEBUG kelvo::updater: using proxy http://[redacted]@127.0.0.1:1/\n",
           " ERROR kelvo::updater: failed to check for updates: " + error + "\n",
           " ERROR kelvo::updater: update check failed: " + error + "\n",
       }) {
    EXPECT_NE(log.find(record), std::string::npos) << record << "\nnot in\n" << log;
  }
  // The records reach standard error as well; no secret reaches either.
  const std::string standard_error = shell.standard_error();
  EXPECT_NE(standard_error.find(" ERROR kelvo::updater: update check failed: "), std::string::npos) << standard_error;
  for (const std::string secret : {"kelvo-proxy-user", "Proxy-Pa55word", "Header-Value-0f-The-Page"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    EXPECT_EQ(standard_error.find(secret), std::string::npos) << secret << " in\n" << standard_error;
  }
}

TEST(Log, AStartUpFailureIsLoggedAsItIsReported) {
  ScratchFolder state;
  ChildProcess shell(KELVO_FAILING_UPDATER_PROGRAM, {}, {{"XDG_STATE_HOME", state.path().string()}});
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 101);

  // One line on standard error, as before; the same text as an error record in the log.
  const std::string reported = shell.standard_error();
  ASSERT_TRUE(reported.ends_with(": missing field `pubkey`\n")) << reported;
  EXPECT_EQ(reported.find('\n'), reported.size() - 1) << reported;
  const std::string log = read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  EXPECT_NE(log.find(" ERROR kelvo: " + reported), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvo::e2e
