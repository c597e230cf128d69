// What a page may open or ask of the engine, from real pages against the real program: new windows reach the
// user's browser only for the user's own http(s) addresses, permissions and downloads are refused, and a drop
// from another program never replaces the page. A second loopback server on the next port is the foreign
// origin; a stand-in for the desktop's address handler, first on the shell's PATH, reports what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser_stand_in.hpp"
#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "shell_input.hpp"
#include "shell_session.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

TEST(PagePolicy, NewWindowsReachTheBrowserOnlyForTheUsersHttpAddresses) {
  ScratchFolder data;
  PageServer recorder("report.js", 0);
  BrowserStandIn browser(recorder.port());
  PageServer local("policy/new-window.html", local_port);
  PageServer foreign("policy/new-window.html", foreign_port);
  ShellSession session({{"XDG_DATA_HOME", data.path().string()}, {"PATH", browser.path()}});
  // Asked for on load, with no gesture: a window.open, a link and a form aimed at new windows, in both.
  ASSERT_TRUE(local.wait_for_report("ready", 60s)) << session.shell.standard_error();
  ASSERT_TRUE(foreign.wait_for_report("frame-ready", 60s)) << session.shell.standard_error();

  click_in_shell(300, 50);   // a link aimed at _blank
  click_in_shell(300, 150);  // a form aimed at _blank
  // window.open, one address per click: file, javascript, data, about, a custom scheme, credentials, then https.
  for (int row = 0; row < 7; ++row) {
    click_in_shell(300, 250);
    const auto clicked = local.wait_for_report("clicked", 30s);
    ASSERT_TRUE(clicked) << session.shell.standard_error();
    EXPECT_EQ((*clicked)["opened"], false) << "an engine window opened for " << (*clicked)["address"];
  }
  click_in_shell(300, 450);  // the foreign frame's link aimed at _blank

  std::vector<json> opened;
  while (opened.size() < 4) {
    auto next = recorder.wait_for_report("opened", 30s);
    if (!next) break;
    opened.push_back(std::move(*next));
  }
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(json(opened), json::parse(R"([["https://example.invalid/a%20b?x=1#f"],
                                          ["https://example.invalid/form?q=v"],
                                          ["https://example.invalid/link?from=foreign"],
                                          ["https://example.invalid/link?from=local"]])"));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  EXPECT_FALSE(recorder.wait_for_report("opened", 2s)) << "something else reached the browser";
}

TEST(PagePolicy, PermissionsAreRefusedAndNobodyIsAsked) {
  ScratchFolder data;
  PageServer local("policy/permissions.html", local_port);
  PageServer foreign("policy/permissions.html", foreign_port);
  ShellSession session(data.path());
  const auto expect_refused = [](const json& answers) {
    EXPECT_EQ(answers["notifications"], "denied") << answers;
    EXPECT_EQ(answers["geolocation"], "error 1") << answers;  // PERMISSION_DENIED
    EXPECT_EQ(answers["clipboard"], "NotAllowedError") << answers;
    EXPECT_NE(answers["camera"], "stream") << answers;
    EXPECT_NE(answers["microphone"], "stream") << answers;
    EXPECT_EQ(answers["states"]["geolocation"], "denied") << answers;
    for (const auto& [name, state] : answers["states"].items()) EXPECT_NE(state, "granted") << name;
  };
  const auto local_answers = local.wait_for_report("asked", 60s);
  ASSERT_TRUE(local_answers) << session.shell.standard_error();
  expect_refused(*local_answers);
  const auto foreign_answers = foreign.wait_for_report("asked", 60s);
  ASSERT_TRUE(foreign_answers) << session.shell.standard_error();
  expect_refused(*foreign_answers);

  ASSERT_TRUE(local.wait_for_report("ready", 30s)) << session.shell.standard_error();
  click_in_shell(300, 150);
  const auto lock = local.wait_for_report("pointer-lock", 30s);
  ASSERT_TRUE(lock) << session.shell.standard_error();
  EXPECT_EQ(*lock, "refused");
  EXPECT_EQ(session.x.windows_titled("Kelvo").size(), 1u) << "something besides the page's window appeared";
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// Every regular file below `root` with its bytes.
std::map<fs::path, std::string> files_below(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST(PagePolicy, DownloadsThePageStartsAreCancelledBeforeTheDiskIsTouched) {
  ScratchFolder home, elsewhere;
  fs::create_directories(home.path() / "Downloads");
  fs::create_directories(home.path() / ".config");
  std::ofstream(home.path() / "Downloads" / "notes.txt") << "the user's own notes\n";
  std::ofstream(home.path() / "Downloads" / "budget.ods", std::ios::binary) << std::string("PK\3\4budget\0", 11);
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  const auto before = files_below(home.path());

  PageServer local("policy/downloads.html", local_port);
  PageServer foreign("policy/downloads.html", foreign_port);
  ShellSession session({{"HOME", home.path().string()},
                        {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                        {"XDG_DATA_HOME", (elsewhere.path() / "data").string()},
                        {"XDG_CACHE_HOME", (elsewhere.path() / "cache").string()},
                        {"XDG_STATE_HOME", (elsewhere.path() / "state").string()}});
  // Attachments in hidden frames, local and foreign, and a response the view cannot show each reach the
  // shell in full. `<a download>` is a download from the start: the shell may cancel it before it is asked
  // for, so its request is not waited on.
  const std::set<std::string> framed{"/policy/download/notes.txt", "/policy/unshowable/data.bin"};
  std::set<std::string> served;
  while (!std::includes(served.begin(), served.end(), framed.begin(), framed.end())) {
    const auto next = local.wait_for_report("served", 60s);
    if (!next) break;
    served.insert((*next)["path"].get<std::string>());
  }
  EXPECT_TRUE(std::includes(served.begin(), served.end(), framed.begin(), framed.end()))
      << "served: " << nlohmann::json(served);
  const auto foreign_served = foreign.wait_for_report("served", 30s);
  ASSERT_TRUE(foreign_served) << session.shell.standard_error();
  EXPECT_EQ((*foreign_served)["path"], "/policy/download/notes.txt");

  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  EXPECT_EQ(files_below(home.path()), before);
}

// Drags `address` from another program's window onto the shell's and lets go. The drag's own report: the
// window it ended over and whether that window would take the drop.
std::string drag_onto_shell(const std::string& address) {
  ChildProcess source(KELVO_DRAG_SOURCE, {address, "1700", "900"});
  XClient x;
  if (!x.wait_for_window("drag source", 30s)) return "no drag source: " + source.standard_error();
  // Pressed on the source, moved in steps (the drag protocol answers each), released over the page.
  xdotool_on_shell({"mousemove", "1780", "960", "mousedown", "1", "sleep", "0.2", "mousemove", "1760", "950",
                    "sleep", "0.2", "mousemove", "--window", "%1", "900", "500", "sleep", "0.3", "mousemove",
                    "--window", "%1", "700", "300", "sleep", "0.3", "mousemove", "--window", "%1", "710", "305",
                    "sleep", "0.3", "mouseup", "1"});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string said = source.standard_error();
    if (const auto over = said.find("over "); over != std::string::npos && said.find('\n', over) != std::string::npos) {
      return said.substr(over, said.find('\n', over) - over);
    }
    std::this_thread::sleep_for(50ms);
  }
  return "the drag did not end: " + source.standard_error();
}

TEST(PagePolicy, ADropFromAnotherProgramNeverReplacesThePage) {
  ScratchFolder data, site;
  std::ofstream(site.path() / "dropped.html")
      << "<!doctype html><script>fetch('http://127.0.0.1:" << foreign_port
      << "/report/replaced', {method: 'POST', mode: 'no-cors', body: '{}'})</script>";
  PageServer local("policy/drop.html", local_port);
  PageServer foreign("policy/dropped.html", foreign_port);
  ShellSession session(data.path());
  ASSERT_TRUE(local.wait_for_report("ready", 60s)) << session.shell.standard_error();
  const auto shell_window = session.x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(shell_window);

  // A file from a file manager, and a foreign page's address as a browser's link carries it.
  for (const std::string& address : {"file://" + (site.path() / "dropped.html").string(),
                                    "http://127.0.0.1:" + std::to_string(foreign_port) + "/policy/dropped.html"}) {
    EXPECT_EQ(drag_onto_shell(address), "over " + std::to_string(*shell_window) + " 0") << address;
  }

  // The page is still there, and its own drag and drop works.
  xdotool_on_shell({"mousemove", "--window", "%1", "200", "200", "mousedown", "1", "sleep", "0.2", "mousemove",
                    "--window", "%1", "220", "210", "sleep", "0.2", "mousemove", "--window", "%1", "500", "200",
                    "sleep", "0.3", "mousemove", "--window", "%1", "800", "200", "sleep", "0.3", "mousemove",
                    "--window", "%1", "810", "205", "sleep", "0.3", "mouseup", "1"});
  const auto own = local.wait_for_report("own-drop", 30s);
  ASSERT_TRUE(own) << "the page's own drop did not arrive: " << session.shell.standard_error();
  EXPECT_EQ(*own, (json{{"data", "item"},
                        {"enteredFromElsewhere", 0},
                        {"href", "http://127.0.0.1:" + std::to_string(local_port) + "/"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  EXPECT_FALSE(foreign.wait_for_report("replaced", 1s)) << "a dropped page was loaded";
}

// A window whose dragDropEnabled is off leaves drops from elsewhere to the page: the window takes the drop,
// and the page's own drop handler gets it.
TEST(PagePolicy, WithDragDropEnabledOffADroppedFileIsThePages) {
  ScratchFolder data, site;
  std::ofstream(site.path() / "notes.txt") << "notes";
  PageServer local("policy/page-drops.html", local_port);
  ChildProcess shell(KELVO_E2E_PAGE_DROPS_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  XClient x;
  ASSERT_TRUE(local.wait_for_report("ready", 60s)) << shell.standard_error();
  const auto shell_window = x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(shell_window);
  EXPECT_EQ(drag_onto_shell("file://" + (site.path() / "notes.txt").string()),
            "over " + std::to_string(*shell_window) + " 1");
  const auto dropped = local.wait_for_report("page-drop", 30s);
  ASSERT_TRUE(dropped) << "the page got no drop: " << shell.standard_error();
  // The engine hands the page what a browser's page gets: the drop and its kinds, not the file's path.
  EXPECT_NE(std::find((*dropped)["types"].begin(), (*dropped)["types"].end(), "text/uri-list"), (*dropped)["types"].end())
      << dropped->dump();
  EXPECT_EQ((*dropped)["href"], "http://127.0.0.1:" + std::to_string(local_port) + "/");
  x.request_close(*shell_window);
  EXPECT_EQ(shell.wait_for_exit(30s).value_or(-2), 0) << shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
