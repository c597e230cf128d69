// The engine's browser controls in the real program: a history gesture never takes the app's page away, and
// the default context menu offers only what edits text.
#include <gtest/gtest.h>

#include <string>

#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "shell_input.hpp"
#include "shell_session.hpp"
#include "wait_until.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

const std::string second_address = "http://127.0.0.1:" + std::to_string(local_port) + "/history/second.html";
const std::string refused_record = "WARN kelvo::page: a history navigation was refused: the window keeps its page";

// The app's page source, then its second document through a link.
struct SecondDocument {
  SecondDocument() {
    EXPECT_TRUE(server.wait_for_report("first", 60s)) << session.shell.standard_error();
    click_in_shell(300, 50);
    EXPECT_TRUE(server.wait_for_report("second", 60s)) << session.shell.standard_error();
  }
  ScratchFolder data;
  PageServer server{"history/first.html", local_port};
  ShellSession session{data.path()};
};

// The menu a right click on the page would offer is the engine's history (Back, Forward, Reload): none shows.
// The page goes back by itself: to an entry of its own document, as it likes; to the document before it,
// refused, and the same document takes the next click. Its own reload stays.
TEST(History, NeitherTheMenuNorTheHistoryTakeThePageAway) {
  SecondDocument app;
  xdotool_on_shell({"mousemove", "--window", "%1", "500", "500", "click", "3"});
  ASSERT_TRUE(app.server.wait_for_report("contextmenu", 30s));
  // What the engine shows for that click reaches the display before the window answers a ping.
  const auto window = app.session.x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(app.session.x.ping(*window, 30s));
  EXPECT_TRUE(app.session.x.popups().empty()) << "a context menu of the page's history";
  // Whatever is open takes these keys: Back, if the engine's menu showed.
  xdotool_on_shell({"key", "Down", "Return"});

  click_in_shell(800, 50);  // its "back" element: history.back(), to the page's own entry
  const auto popped = app.server.wait_for_report("popstate", 30s);
  ASSERT_TRUE(popped) << app.session.shell.standard_error();
  EXPECT_EQ((*popped)["href"], second_address);
  click_in_shell(800, 50);  // and once more, to the first document
  ASSERT_TRUE(test::wait_until(
      [&] { return app.session.shell.standard_error().find(refused_record) != std::string::npos; }, 30s))
      << app.session.shell.standard_error();
  click_in_shell(800, 150);  // "still here"
  const auto still = app.server.wait_for_report("still", 30s);
  ASSERT_TRUE(still) << app.session.shell.standard_error();
  EXPECT_EQ((*still)["href"], second_address);
  EXPECT_FALSE(app.server.wait_for_report("first", 0s)) << "the first document came back";

  click_in_shell(800, 250);  // location.reload()
  const auto reloaded = app.server.wait_for_report("second", 30s);
  ASSERT_TRUE(reloaded) << app.session.shell.standard_error();
  EXPECT_EQ((*reloaded)["type"], "reload");
  EXPECT_EQ(app.session.close_and_wait(), 0) << app.session.shell.standard_error();
}

// In a text field the engine offers its editing entries and more (input methods, emoji, …): the menu keeps
// the clipboard's, so its last entry is Select All.
TEST(History, ATextFieldsMenuEndsWithSelectAll) {
  SecondDocument app;
  xdotool_on_shell({"mousemove", "--window", "%1", "100", "420", "click", "3"});
  ASSERT_TRUE(app.session.x.wait_for_popup(30s)) << app.session.shell.standard_error();
  xdotool_on_shell({"key", "Up", "Return"});
  const auto selected = app.server.wait_for_report("selected", 30s);
  ASSERT_TRUE(selected) << app.session.shell.standard_error();
  EXPECT_EQ((*selected)["start"], 0);
  EXPECT_EQ((*selected)["end"], (*selected)["length"]);
  EXPECT_EQ(app.session.close_and_wait(), 0) << app.session.shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
