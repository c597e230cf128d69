// The main window's page and its bridge, with a real page on the development address.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.hpp"
#include "shell_session.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The page's results arrive as one JSON report, in which a call's outcome is an object holding
// either "ok" or "error".
TEST(Bridge, PageSeesMarkerLabelsAndItsAddressAndCallsRoundTrip) {
  // Locals are destroyed in reverse order, so the session goes before the server and the data
  // folder it uses.
  ScratchFolder data;
  PageServer server("bridge/index.html", KELVO_E2E_PORT);
  ShellSession session(data.path());
  const auto seen = server.wait_for_report("bridge", 60s);
  // Must be an ASSERT, since the report is dereferenced below.
  ASSERT_TRUE(seen) << session.shell.standard_error();

  EXPECT_EQ((*seen)["isKelvo"], true);
  EXPECT_EQ((*seen)["markerWritable"], false);
  EXPECT_EQ((*seen)["plugins"], nlohmann::json::object());
  EXPECT_EQ((*seen)["windowLabel"], "main");
  EXPECT_EQ((*seen)["webviewLabel"], "main");
  EXPECT_EQ((*seen)["href"], "http://127.0.0.1:" + std::to_string(KELVO_E2E_PORT) + "/");
  EXPECT_EQ((*seen)["version"], (nlohmann::json{{"ok", KELVO_PROJECT_VERSION}}));
  EXPECT_EQ((*seen)["name"], (nlohmann::json{{"ok", "Kelvo"}}));
  // An unknown extension and an unknown command of a known one get the same kind of refusal; a
  // command without the plugin prefix is "not found" instead.
  EXPECT_EQ((*seen)["unknownExtension"], (nlohmann::json{{"error", "Command plugin:nothing|here not allowed by ACL"}}));
  EXPECT_EQ((*seen)["unknownCommand"], (nlohmann::json{{"error", "Command plugin:app|nothing not allowed by ACL"}}));
  EXPECT_EQ((*seen)["admitted"], (nlohmann::json{{"ok", "com.velmarks.cms"}}));
  EXPECT_EQ((*seen)["refused"], (nlohmann::json{{"error", "Command plugin:window|set_title not allowed by ACL"}}));
  EXPECT_EQ((*seen)["forgedKeyAnswered"], false);
  EXPECT_EQ((*seen)["ownCommand"], (nlohmann::json{{"error", "Command hello not found"}}));

  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// The other port is reached under another host name: the page source's host on another port is never loaded.
TEST(Bridge, PagesOfAnotherPortAreRemoteAndRefused) {
  ScratchFolder data;
  PageServer local("process/leave.html", KELVO_E2E_PORT);
  PageServer remote("process/remote.html", KELVO_E2E_PORT + 1);
  ShellSession session(data.path());
  // Waiting on the second server shows that the window really reached the other port.
  const auto seen = remote.wait_for_report("remote", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  EXPECT_EQ((*seen)["href"], "http://localhost:" + std::to_string(KELVO_E2E_PORT + 1) + "/");
  EXPECT_EQ((*seen)["exit"], (nlohmann::json{{"error", "Command plugin:process|exit not allowed by ACL"}}));
  // The same call succeeds for the local page in the test above, so the refusal here depends on
  // where the page comes from.
  EXPECT_EQ((*seen)["version"], (nlohmann::json{{"error", "Command plugin:app|version not allowed by ACL"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << "still running after the refused exit";
}

TEST(Bridge, StorageWrittenInOneRunIsReadInTheNext) {
  ScratchFolder data;
  PageServer server("storage/index.html", KELVO_E2E_PORT);
  // The data folder outlives the loop while each run gets a new session, so only what was stored
  // on disk can carry over.
  for (int run = 0; run < 2; ++run) {
    ShellSession session(data.path());
    const auto seen = server.wait_for_report("storage", 60s);
    ASSERT_TRUE(seen) << session.shell.standard_error();
    // The first run must find 0 earlier visits and the second 1, with the cookie at 1 and then 2.
    EXPECT_EQ((*seen)["visitsBefore"], run);
    EXPECT_NE((*seen)["cookie"].get<std::string>().find("kelvo-visit=" + std::to_string(run + 1)), std::string::npos);
    // The shell has to end before the next run opens the same folder.
    EXPECT_EQ(session.close_and_wait(), 0);
  }
  EXPECT_TRUE(fs::is_directory(data.path() / "com.velmarks.cms")) << "the profile lives in the per-user data folder";
}

TEST(Bridge, WithNothingListeningTheWindowStaysUpAndClosesWithZero) {
  ScratchFolder data;
  // No PageServer is created here, so the shell's navigation has nothing to connect to.
  ShellSession session(data.path());
  const auto window = session.x.wait_for_window("Kelvo", 60s);
  ASSERT_TRUE(window);
  EXPECT_EQ(session.x.size(*window), (Size{1440, 900}));
  // No exit code within three seconds means the process is still running, which is the passing
  // case.
  EXPECT_FALSE(session.shell.wait_for_exit(3s)) << "the shell must not give up on a failed navigation";
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
