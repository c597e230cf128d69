// Another site's page inside the app's page or in its place, against the real program: what it asks of the
// window is refused or bounded, and the window keeps answering the window manager throughout. The
// development address is a loopback server; the one on the next port is the other site (reached as
// localhost, or as the app's own host where that is the attack), whose root page is often the attack.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include <string>
#include <thread>
#include <vector>

#include "browser_stand_in.hpp"
#include "log_lines.hpp"
#include "page_server.hpp"
#include "read_file.hpp"
#include "scratch_folder.hpp"
#include "shell_input.hpp"
#include "shell_session.hpp"
#include "wait_until.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Whether the shell's window answers a ping within two seconds, asked `times` times in a row.
void expect_window_answers(ShellSession& session, int times) {
  const auto window = session.x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(window);
  for (int ping = 0; ping < times; ++ping) {
    EXPECT_TRUE(session.x.ping(*window, 2s)) << "the window did not answer within two seconds";
    std::this_thread::sleep_for(100ms);
  }
}

TEST(HostileFrames, AForeignFrameNeverOpensThePrintDialog) {
  ScratchFolder data;
  PageServer local("frames/app.html", local_port);
  PageServer foreign("frames/print.html", foreign_port);
  ShellSession session(data.path());
  std::vector<json> returned;
  while (returned.size() < 20) {
    auto next = foreign.wait_for_report("printed", returned.empty() ? 60s : 10s);
    if (!next) break;
    returned.push_back(std::move(*next));
    if (returned.size() % 5 == 0) expect_window_answers(session, 1);
  }
  EXPECT_EQ(returned.size(), 20u) << "the print dialog held the frame: " << json(returned);
  EXPECT_TRUE(session.x.windows_titled("Print").empty()) << "the print dialog opened";
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

TEST(HostileFrames, OneClickInAForeignFrameHandsTheBrowserOneAddress) {
  ScratchFolder data, state;
  PageServer recorder("report.js", 0);
  BrowserStandIn browser(recorder.port());
  PageServer local("frames/app.html", local_port);
  PageServer foreign("frames/hand-off.html", foreign_port);
  ShellSession session({{"XDG_DATA_HOME", data.path().string()},
                        {"XDG_STATE_HOME", state.path().string()},
                        {"PATH", browser.path()}});
  ASSERT_TRUE(foreign.wait_for_report("frame-ready", 60s)) << session.shell.standard_error();
  click_in_shell(300, 200);
  ASSERT_TRUE(foreign.wait_for_report("clicked", 30s)) << session.shell.standard_error();
  expect_window_answers(session, 10);

  std::vector<json> opened;
  while (auto next = recorder.wait_for_report("opened", opened.empty() ? 30s : 3s)) opened.push_back(std::move(*next));
  EXPECT_EQ(json(opened), json::parse(R"([["https://example.invalid/flood/0"]])"));

  // The next click is another gesture.
  click_in_shell(300, 200);
  ASSERT_TRUE(foreign.wait_for_report("clicked", 30s)) << session.shell.standard_error();
  const auto next = recorder.wait_for_report("opened", 30s);
  EXPECT_EQ(next, json::parse(R"(["https://example.invalid/flood/0"])"));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  const auto log = testing::read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  EXPECT_EQ(testing::lines_with(log, "one per click reaches the browser").size(), 2u) << "one record per click\n" << log;
}

// A frame the top document's sandbox does not reach (inside a closed shadow root, an <object>, an <embed>)
// cannot replace the app on the user's click either, with or without its address on the request; the app's
// own link still leaves.
TEST(HostileFrames, AFrameTheSandboxDoesNotReachCannotReplaceThePage) {
  ScratchFolder data;
  PageServer local("frames/hidden-frames.html", local_port);
  PageServer foreign("hostile/top-link.html", foreign_port);
  const struct {
    const char* holder;
    int row;
  } frames[] = {{"closed shadow root", 75}, {"object", 225}, {"embed, no referrer", 375}, {"app's own link", 475}};
  for (const auto& frame : frames) {
    const bool own = frame.row == 475;
    ShellSession session(data.path());
    const auto ready = local.wait_for_report("ready", 60s);
    ASSERT_TRUE(ready) << session.shell.standard_error();
    EXPECT_EQ((*ready)["sandbox"], nullptr) << "the sandbox reached the frame in the shadow root";
    click_in_shell(300, frame.row);
    if (own) {
      const auto left = local.wait_for_report("replaced", 30s);
      ASSERT_TRUE(left) << "the page's own link did not leave " << session.shell.standard_error();
      EXPECT_EQ(*left, "app");
    } else {
      EXPECT_TRUE(foreign.wait_for_report("clicked", 10s)) << "the click did not reach the " << frame.holder;
      expect_window_answers(session, 1);
      EXPECT_FALSE(local.wait_for_report("replaced", 3s)) << "the frame in the " << frame.holder << " replaced the page";
    }
    EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  }
}

// A page of the app's own host on another port would share its cookies (they ignore ports): it is loaded
// neither in a frame nor in place of the page, so it plants nothing the app receives in a later run.
TEST(HostileFrames, AnotherPortOfThePageSourcesHostIsNeverLoaded) {
  ScratchFolder data, state;
  PageServer local("frames/app-other-port.html", local_port);
  PageServer other_port("frames/plant-cookie.html", foreign_port);
  for (int run = 0; run < 2; ++run) {
    ShellSession session({{"XDG_DATA_HOME", data.path().string()}, {"XDG_STATE_HOME", state.path().string()}});
    const auto cookies = local.wait_for_report("cookies", 60s);
    ASSERT_TRUE(cookies) << session.shell.standard_error();
    EXPECT_EQ(*cookies, "") << "run " << run;
    const auto framed = local.wait_for_report("framed", 30s);
    ASSERT_TRUE(framed) << session.shell.standard_error();
    EXPECT_EQ((*framed)["cookies"], "");
    expect_window_answers(session, 3);
    const auto stayed = local.wait_for_report("stayed", 30s);
    EXPECT_TRUE(stayed) << "the page of the other port replaced the app's";
    if (stayed) {
      EXPECT_EQ((*stayed)["cookies"], "");
    }
    EXPECT_FALSE(other_port.wait_for_report("planted", 1s)) << "the other port's page ran";
    EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  }
  // The frame and the page's own navigation were refused in each run, each run's window logging it once.
  const auto log = testing::read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  EXPECT_EQ(testing::lines_with(log, "on another port or scheme was not loaded").size(), 2u) << log;
}

// A site other than the app's, which the app's page navigated to, plants data in the profile (local storage,
// IndexedDB, a cookie): none of it is there in the next run, whether the last one ended with its window closed or was
// killed. The app's own data stays.
TEST(HostileFrames, WhatAnotherSiteStoredLastsOneRun) {
  ScratchFolder data;
  PageServer local("frames/app-elsewhere.html", local_port);
  PageServer foreign("frames/store.html", foreign_port);
  const auto all = [](const json& value) { return json{{"localStorage", value}, {"cookie", value}, {"indexedDB", value}}; };
  const char* const endings[] = {"closed", "killed", "checked"};
  for (const std::string ending : endings) {
    ShellSession session(data.path());
    const auto app = local.wait_for_report("app-found", 60s);
    ASSERT_TRUE(app) << ending << session.shell.standard_error();
    EXPECT_EQ(*app, all(ending == "closed" ? json(nullptr) : json("kept-by-the-app"))) << ending;
    const auto other = foreign.wait_for_report("found", 60s);
    ASSERT_TRUE(other) << ending << session.shell.standard_error();
    EXPECT_EQ(*other, all(nullptr)) << "before the run that was " << ending;
    expect_window_answers(session, 1);
    if (ending == "killed") {
      ASSERT_EQ(::kill(session.shell.pid(), SIGKILL), 0);
      EXPECT_TRUE(session.shell.wait_for_exit(30s));
    } else {
      EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
    }
  }
}

// The bytes of the files in a folder and everything under it.
std::uint64_t folder_bytes(const std::filesystem::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (it->is_regular_file(entry_error)) bytes += it->file_size(entry_error);
  }
  return bytes;
}

// Five other sites the app's page leaves for, one after the other, each try to store 96 MiB (IndexedDB, then
// the Cache API): the profile comes back under 256 MiB within the run, and the next run starts with the app's
// data only.
TEST(HostileFrames, OtherSitesFillTheProfileOnlySoFar) {
  constexpr std::uint64_t fill_mebibyte = 1024 * 1024;
  ScratchFolder data, state, site;
  const std::filesystem::path pages(KELVO_E2E_PAGES);
  std::filesystem::copy(pages / "frames", site.path() / "frames");
  std::filesystem::copy_file(pages / "report.js", site.path() / "report.js");
  std::vector<std::unique_ptr<PageServer>> others;
  json ports = json::array();
  for (int each = 0; each < 5; ++each) {
    others.push_back(std::make_unique<PageServer>("frames/fill.html", 0));
    ports.push_back(others.back()->port());
  }
  std::ofstream(site.path() / "ports.json") << ports.dump();
  PageServer local("frames/app-filled.html", local_port, site.path().string());
  const auto profile = data.path() / "com.velmarks.cms";
  const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data.path().string()},
                                                       {"XDG_STATE_HOME", state.path().string()}};
  {
    ShellSession session(environment);
    ASSERT_TRUE(local.wait_for_report("app-found", 60s)) << session.shell.standard_error();
    for (auto& other : others) {
      // A site whose data is cleared while it stores stops short of 96 MiB.
      ASSERT_TRUE(other->wait_for_report("filled", 120s)) << session.shell.standard_error();
    }
    std::uint64_t size = 0;
    const bool bounded = test::wait_until([&] { return (size = folder_bytes(profile)) <= 256 * fill_mebibyte; }, 30s, 500ms);
    EXPECT_TRUE(bounded) << "the profile holds " << size / fill_mebibyte << " MiB";
    expect_window_answers(session, 1);
    ASSERT_EQ(::kill(session.shell.pid(), SIGKILL), 0);
    EXPECT_TRUE(session.shell.wait_for_exit(30s));
  }
  const auto log = testing::read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  EXPECT_FALSE(testing::lines_with(log, "over its bound: cleared what").empty()) << log;
  // The next run finds the app's data and none of the other sites'.
  ShellSession session(environment);
  const auto app = local.wait_for_report("app-found", 60s);
  ASSERT_TRUE(app) << session.shell.standard_error();
  EXPECT_EQ((*app)["indexedDB"], "kept-by-the-app");
  for (auto& other : others) ASSERT_TRUE(other->wait_for_report("filled", 120s)) << session.shell.standard_error();
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  EXPECT_LT(folder_bytes(profile), 32 * fill_mebibyte) << "after the run";
}

}  // namespace
}  // namespace kelvo::e2e
