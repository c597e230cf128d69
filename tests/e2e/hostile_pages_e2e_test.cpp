// Hostile pages, frames and inputs against the real program: each attack is refused or harmless, the shell
// keeps running and answers the next fair call. The development address is a loopback server; a second
// one on the next port is the foreign origin.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "decompression_bomb.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "shell_input.hpp"
#include "shell_session.hpp"
#include "wait_until.hpp"
#include "window_manager.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

json refused(const std::string& identifier) { return {{"error", "Command " + identifier + " not allowed by ACL"}}; }

// A loopback server on another port that carries the internal origin's host name is just that: remote.
TEST(HostilePages, InternalHostNameOnAnyPortIsRemote) {
  ScratchFolder data;
  PageServer local("hostile/to-internal-host.html", local_port);
  PageServer foreign("hostile/to-internal-host.html", foreign_port);
  ShellSession session(data.path());
  const auto seen = foreign.wait_for_report("internal-host", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  EXPECT_EQ((*seen)["href"], "http://kelvo.localhost:" + std::to_string(foreign_port) + "/hostile/internal-host.html");
  EXPECT_EQ((*seen)["exit"], refused("plugin:process|exit"));
  EXPECT_EQ((*seen)["image"], refused("plugin:image|from_path"));
  EXPECT_EQ(session.close_and_wait(), 0) << "the refused exit left the shell running";
}

TEST(HostilePages, DeeplyNestedArgumentsAreRefusedAndTheNextCallIsAnswered) {
  ScratchFolder data;
  PageServer local("hostile/deep.html", local_port);
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("deep", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  const json too_deep{{"error", "invalid args: nested deeper than 128 levels"}};
  EXPECT_EQ((*seen)["emit"], too_deep);
  EXPECT_EQ((*seen)["menu"], too_deep);
  EXPECT_EQ((*seen)["fair"], (json{{"ok", "0.1.0"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// A listener of a local document does not outlive it: the foreign document that replaced it, framing a
// local page that tries to emit, sees none of the events. The framed page is the foreign page's, so its
// emits are refused too.
TEST(HostilePages, ListenersGoWithTheirDocument) {
  ScratchFolder data;
  PageServer local("hostile/listen-then-leave.html", local_port);
  PageServer foreign("hostile/listen-then-leave.html", foreign_port);
  ShellSession session(data.path());
  const auto emitted = local.wait_for_report("emitter", 60s);
  ASSERT_TRUE(emitted) << session.shell.standard_error();
  EXPECT_EQ((*emitted)["small"], refused("plugin:event|emit"));
  EXPECT_EQ((*emitted)["large"], refused("plugin:event|emit"));
  const auto captured = foreign.wait_for_report("capture", 30s);
  ASSERT_TRUE(captured) << session.shell.standard_error();
  EXPECT_EQ((*captured)["captured"], json::array());
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// Large channel messages are collected only by the document they were sent to: a foreign frame guessing
// ids gets none, and the local page gets all.
TEST(HostilePages, LargeChannelMessagesReachOnlyTheirDocument) {
  ScratchFolder data;
  PageServer local("hostile/large-parent.html", local_port);
  PageServer foreign("hostile/large-parent.html", foreign_port);
  ShellSession session(data.path());
  const auto parent = local.wait_for_report("large-parent", 60s);
  ASSERT_TRUE(parent) << session.shell.standard_error();
  EXPECT_EQ((*parent)["received"], 20);
  EXPECT_EQ((*parent)["lengths"], json::array({10002}));
  const auto guesser = foreign.wait_for_report("guess-fetch", 30s);
  ASSERT_TRUE(guesser) << session.shell.standard_error();
  EXPECT_EQ((*guesser)["stolen"], 0);
  EXPECT_GT((*guesser)["attempts"].get<int>(), 20);
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

TEST(HostilePages, SandboxedFrameOfTheLocalPageIsRemote) {
  ScratchFolder data;
  PageServer local("hostile/sandbox-parent.html", local_port);
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("sandboxed", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  EXPECT_EQ((*seen)["origin"], "null");
  EXPECT_EQ((*seen)["href"], "http://127.0.0.1:" + std::to_string(local_port) + "/hostile/sandboxed.html");
  EXPECT_EQ((*seen)["version"], refused("plugin:app|version"));
  EXPECT_EQ((*seen)["exit"], refused("plugin:process|exit"));
  EXPECT_EQ(session.close_and_wait(), 0) << "the refused exit left the shell running";
}

// The top document itself, sandboxed by its response's CSP on the page source's address.
TEST(HostilePages, ATopDocumentSandboxedByItsCspIsRemote) {
  ScratchFolder data;
  PageServer local("hostile/csp-sandbox/top.html", local_port);
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("csp-sandboxed", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  EXPECT_EQ((*seen)["origin"], "null");
  EXPECT_EQ((*seen)["href"], "http://127.0.0.1:" + std::to_string(local_port) + "/");
  EXPECT_EQ((*seen)["version"], refused("plugin:app|version"));
  EXPECT_EQ((*seen)["exit"], refused("plugin:process|exit"));
  EXPECT_EQ(session.close_and_wait(), 0) << "the refused exit left the shell running";
}

// Clickjacking: a foreign page frames the local page out of sight. The framed page is the foreign page's, and
// remote.
TEST(HostilePages, ALocalPageFramedByAForeignOneIsRemote) {
  ScratchFolder data;
  PageServer local("hostile/to-decoy.html", local_port);
  PageServer foreign("hostile/to-decoy.html", foreign_port);
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("framed", 60s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  EXPECT_EQ((*seen)["top"], true);
  EXPECT_EQ((*seen)["version"], refused("plugin:app|version"));
  EXPECT_EQ((*seen)["exit"], refused("plugin:process|exit"));
  EXPECT_EQ(session.close_and_wait(), 0) << "the refused exit left the shell running";
}

// Developer tools the page turned on go again once they close, or once the main frame leaves for another site:
// a later page cannot have them opened from its context menu, whose last item ("Inspect Element") is there
// only while they are on. Open tools dock inside the view, which shrinks.
TEST(HostilePages, DeveloperToolsAPageTurnedOnDoNotStayOn) {
  for (const auto& [page, later_port] :
       {std::pair{"hostile/devtools-close.html", local_port}, std::pair{"hostile/devtools-leave.html", foreign_port}}) {
    ScratchFolder data;
    PageServer local(page, local_port);
    PageServer foreign(page, foreign_port);
    PageServer& later = later_port == local_port ? local : foreign;
    ShellSession session(data.path());
    const auto seen = later.wait_for_report("later", 60s);
    ASSERT_TRUE(seen) << page << session.shell.standard_error();
    EXPECT_EQ((*seen)["height"], (*seen)["before"]) << page << ": the tools are still open";
    xdotool_on_shell({"mousemove", "--window", "%1", "300", "300", "click", "3", "sleep", "1", "key", "Up", "Return"});
    EXPECT_TRUE(later.wait_for_report("context-menu", 10s)) << page << ": the right click did not reach the page";
    EXPECT_FALSE(later.wait_for_report("inspected", 5s)) << page << ": the context menu opened the tools";
    EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  }
}

// Another site's page shown in the window may not open the print dialog, and its element shown fullscreen
// fills the view without taking the window to full screen (which needs a window manager, started once the
// print dialog would have shown).
TEST(HostilePages, AForeignPageNeitherPrintsNorTakesTheScreen) {
  ScratchFolder data;
  PageServer local("hostile/to-powers.html", local_port);
  PageServer foreign("hostile/to-powers.html", foreign_port);
  ShellSession session(data.path());
  ASSERT_TRUE(foreign.wait_for_report("printed", 60s)) << "the print dialog held the page " << session.shell.standard_error();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(session.x.windows_titled("Print").empty()) << "the print dialog opened";

  WindowManager manager;
  click_in_shell(300, 300);
  const auto fullscreen = foreign.wait_for_report("fullscreen", 30s);
  ASSERT_TRUE(fullscreen) << session.shell.standard_error();
  EXPECT_EQ((*fullscreen)["after"], (*fullscreen)["before"]) << (*fullscreen)["outcome"];
  const auto windows = session.x.managed_windows_titled("Kelvo");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_FALSE(session.x.fullscreen(windows.front())) << "the window went to full screen";
}

// A frame cannot replace the page it is in: neither a foreign frame's link aimed at the top nor its script
// setting `top.location` on the user's click. The page's own link still leaves.
TEST(HostilePages, AFrameCannotReplaceThePage) {
  ScratchFolder data;
  PageServer local("hostile/frames-top.html", local_port);
  PageServer foreign("hostile/frames-top.html", foreign_port);
  ShellSession session(data.path());
  const auto ready = local.wait_for_report("ready", 60s);
  ASSERT_TRUE(ready) << session.shell.standard_error();
  click_in_shell(300, 200);  // the link aimed at the top
  click_in_shell(300, 400);  // the script
  for (int clicks = 0; clicks < 2; ++clicks) {
    const auto clicked = foreign.wait_for_report("clicked", 10s);
    EXPECT_TRUE(clicked) << "a click did not reach its frame";
  }
  const auto replaced = local.wait_for_report("replaced", 5s);
  EXPECT_FALSE(replaced) << "the " << *replaced << " replaced the page; sandboxes " << (*ready)["sandbox"];

  click_in_shell(300, 50);
  const auto left = local.wait_for_report("replaced", 30s);
  ASSERT_TRUE(left) << "the page's own link did not leave " << session.shell.standard_error();
  EXPECT_EQ(*left, "app");
}

TEST(HostilePages, MarkupInAFailedInternalAddressDoesNotRun) {
  ScratchFolder data;
  PageServer local("hostile/inject.html", local_port);
  ShellSession session(data.path());
  ASSERT_TRUE(local.wait_for_report("inject", 60s)) << session.shell.standard_error();
  EXPECT_TRUE(local.wait_for_report("markup-runs", 10s)) << "the markup does not report even in a page";
  EXPECT_FALSE(local.wait_for_report("injected", 5s)) << "the address's markup ran";
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// The processes below `root` (its children, theirs, ...) whose command name is `name`.
std::vector<int> descendants_named(int root, const std::string& name) {
  std::vector<std::pair<int, int>> parents;  // (pid, parent pid)
  std::vector<std::pair<int, std::string>> names;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    const std::string stat{std::istreambuf_iterator<char>(stat_file), {}};
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    const int pid = std::stoi(pid_text);
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent) != 2) continue;
    parents.emplace_back(pid, parent);
    names.emplace_back(pid, stat.substr(stat.find('(') + 1, close - stat.find('(') - 1));
  }
  std::vector<int> below{root}, found;
  for (std::size_t i = 0; i < below.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == below[i]) below.push_back(pid);
    }
  }
  for (const auto& [pid, command] : names) {
    if (command == name && std::find(below.begin(), below.end(), pid) != below.end()) found.push_back(pid);
  }
  return found;
}

TEST(HostilePages, KilledPageProcessIsReplacedAndThePageAnswersAgain) {
  ScratchFolder data;
  PageServer local("hostile/alive.html", local_port);
  ShellSession session(data.path());
  const auto first = local.wait_for_report("alive", 60s);
  ASSERT_TRUE(first) << session.shell.standard_error();
  EXPECT_EQ((*first)["version"], (json{{"ok", "0.1.0"}}));

  // The command name is cut to 15 characters by the kernel.
  const auto page_processes = descendants_named(session.shell.pid(), "WebKitWebProces");
  ASSERT_EQ(page_processes.size(), 1u);
  ASSERT_EQ(::kill(page_processes[0], SIGKILL), 0);

  const auto again = local.wait_for_report("alive", 60s);
  ASSERT_TRUE(again) << "the page was not loaded again: " << session.shell.standard_error();
  EXPECT_EQ((*again)["version"], (json{{"ok", "0.1.0"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

TEST(HostilePages, ImagesAreReadOnlyFromRegularFilesWithinTheLimit) {
  ScratchFolder data, site;
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "hostile" / "files.html", site.path() / "files.html");
  const fs::path fifo = site.path() / "fifo.png", huge = site.path() / "huge.png", good = site.path() / "good.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  { std::ofstream(huge, std::ios::binary).put('\0'); }
  fs::resize_file(huge, 16 * 1024 * 1024 + 1);  // sparse: one byte over the limit
  fs::copy_file(fs::path(KELVO_TEST_IMAGES) / "two-by-two.png", good);
  std::ofstream(site.path() / "files.json")
      << json{{"fifo", fifo.string()}, {"huge", huge.string()}, {"folder", site.path().string()}, {"good", good.string()}}
             .dump();

  PageServer local("files.html", local_port, site.path().string());
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("files", 60s);
  ASSERT_TRUE(seen) << "the shell hung on a file: " << session.shell.standard_error();
  const auto refusal = [](const fs::path& file, const std::string& reason) {
    return json{{"error", "cannot read the image file " + file.string() + ": " + reason}};
  };
  EXPECT_EQ((*seen)["fifo"], refusal(fifo, "not a regular file"));
  EXPECT_EQ((*seen)["folder"], refusal(site.path(), "not a regular file"));
  EXPECT_EQ((*seen)["huge"], refusal(huge, "larger than 16777216 bytes"));
  EXPECT_TRUE((*seen)["good"]["ok"].is_number()) << (*seen)["good"];
  EXPECT_EQ((*seen)["fair"], (json{{"ok", "0.1.0"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// Whether some file below `root` comes to hold `text` within `limit`.
bool wait_for_file_holding(const fs::path& root, const std::string& text, std::chrono::milliseconds limit) {
  const auto holds_it = [&] {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      if (std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos) return true;
    }
    return false;
  };
  return kelvo::test::wait_until(holds_it, limit, 200ms);
}

// Whatever once answered on the page's address, a worker it left or a response it let be cached for a year,
// never answers for it in a later run: the second start shows the page the server serves now, with local
// storage and cookies kept.
TEST(HostilePages, AnImpostorPageDoesNotSurviveInTheProfile) {
  struct Case {
    const char* first_page;
    const char* first_report;  // once the first page has left what it leaves
    const char* stored;        // a text of what it left, which the engine writes to the profile in its own time
  };
  for (const Case& c : {Case{"worker.html", "stored", "Answers every navigation"},
                        Case{"immutable/cached.html", "impostor", "Served once as cacheable"}}) {
    ScratchFolder data, site;
    fs::copy(fs::path(KELVO_E2E_PAGES) / "profile", site.path(), fs::copy_options::recursive);
    fs::copy_file(fs::path(KELVO_E2E_PAGES) / "report.js", site.path() / "report.js");
    {
      PageServer impostor(c.first_page, local_port, site.path().string());
      ShellSession session(data.path());
      ASSERT_TRUE(impostor.wait_for_report(c.first_report, 60s)) << c.first_page << session.shell.standard_error();
      ASSERT_TRUE(wait_for_file_holding(data.path(), c.stored, 60s)) << c.first_page << " left nothing in the profile";
      EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
    }
    PageServer real("real.html", local_port, site.path().string());
    ShellSession session(data.path());
    const auto seen = real.wait_for_report("real", 30s);
    EXPECT_TRUE(seen) << c.first_page << ": the real page did not come " << session.shell.standard_error();
    if (seen) {
      EXPECT_EQ(*seen, (json{{"localStorage", "local storage"}, {"cookie", "cookie"}, {"version", {{"ok", "0.1.0"}}}}));
    }
    EXPECT_FALSE(real.wait_for_report("impostor", 3s)) << c.first_page << " answered again";
    EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
  }
}

// Input past the shell's bounds is refused with the limit's text, and what a page held goes with it: after
// a reload the page may make as many tray icons again.
TEST(HostilePages, InputPastTheBoundsIsRefusedAndReleasedWithThePage) {
  ScratchFolder data, site;
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "hostile" / "bounds.html", site.path() / "bounds.html");
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "report.js", site.path() / "report.js");
  ASSERT_TRUE(write_decompression_bomb(site.path() / "bomb.png", 16384));
  std::ofstream(site.path() / "bomb.json") << json{{"path", (site.path() / "bomb.png").string()}}.dump();

  PageServer local("bounds.html", local_port, site.path().string());
  ShellSession session(data.path());
  const auto seen = local.wait_for_report("bounds", 120s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  const json too_large_image{{"error", "cannot decode the image: the image is 16384 × 16384 pixels, more than 16777216"}};
  EXPECT_EQ((*seen)["huge"], (json{{"error", "invalid args: the call is larger than 16777216 bytes"}}));
  EXPECT_EQ((*seen)["bomb"], too_large_image);
  EXPECT_EQ((*seen)["bombFile"], too_large_image);
  EXPECT_EQ((*seen)["trays"], (json{{"made", 8}, {"refusal", "too many tray icons: a page may hold at most 8"}}));
  EXPECT_EQ((*seen)["listeners"], (json{{"made", 1024}, {"refusal", "too many listeners: a page may hold at most 1024"}}));
  EXPECT_EQ((*seen)["fair"], (json{{"ok", "0.1.0"}}));

  const auto reloaded = local.wait_for_report("after-reload", 60s);
  ASSERT_TRUE(reloaded) << session.shell.standard_error();
  EXPECT_EQ((*reloaded)["trays"], (*seen)["trays"]);
  EXPECT_EQ((*reloaded)["fair"], (json{{"ok", "0.1.0"}}));
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
