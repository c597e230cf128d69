// The image, menu and tray command groups from a real page: every command, what it answers, what appears on
// the display and what the user's clicks send back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "child_process.hpp"
#include "shell_session.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "tray_host.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// The pages' folder for one test: the test pages, the page client library, the test images and paths.json
// naming files on disk for `from_path`.
struct PageFolder {
  // Pages and images end up side by side here, so a page can fetch an image by its bare name.
  ScratchFolder scratch;
  // copy_file throws when the target already exists, so report.js, the native pages and the test
  // images must have no file name in common. It also refuses folders, so both source folders may
  // hold plain files only.
  PageFolder() {
    const fs::path pages(KELVO_E2E_PAGES);
    fs::copy_file(pages / "report.js", scratch.path() / "report.js");
    for (const auto& entry : fs::directory_iterator(pages / "native")) {
      fs::copy_file(entry.path(), scratch.path() / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(KELVO_TEST_IMAGES)) {
      fs::copy_file(entry.path(), scratch.path() / entry.path().filename());
    }
    // A link, not a copy: the page loads the client library's files straight from
    // KELVO_PAGE_CLIENT under lib/.
    fs::create_directory_symlink(KELVO_PAGE_CLIENT, scratch.path() / "lib");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a server can hand it out. No test image may be called no-such-image.png, since the
    // failing from_path step relies on its absence.
    std::ofstream(scratch.path() / "paths.json")
        << json{{"png", (scratch.path() / "two-by-two.png").string()},
                {"missing", (scratch.path() / "no-such-image.png").string()}}
               .dump();
  }
  [[nodiscard]] std::string path() const { return scratch.path().string(); }
};

// Moves the real pointer to display coordinates and presses and releases the button there.
// ASSERT_EQ needs a void function and leaves only this helper: after a failed click the test goes
// on and fails at its next wait.
void click(int x, int y, int button) {
  ChildProcess xdotool("/usr/bin/xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click",
                                            std::to_string(button)});
  ASSERT_EQ(xdotool.wait_for_exit(10s), 0) << xdotool.standard_error();
}

// A pair whose first part is a string becomes an object member, so ok(nullptr) is {"ok": null}. A
// braced list of plain values stays an array: ok({"MenuItem", "open"}) is {"ok": ["MenuItem",
// "open"]}.
json ok(json value) { return {{"ok", std::move(value)}}; }
json error(const std::string& text) { return {{"error", text}}; }
// [[kind, id], …] (a plain initializer list of string pairs would make a JSON object).
json pairs(std::initializer_list<std::pair<std::string, std::string>> items) {
  // Starting from an explicit array makes an empty list [] instead of null.
  json list = json::array();
  for (const auto& [kind, id] : items) list.push_back(json::array({kind, id}));
  return list;
}

// Four bytes per pixel, red, green, blue, alpha: 2 × 2 × 4 = 16. The half-transparent green and
// the fully transparent white catch premultiplied colours, which would turn the green's 255 into
// 128 and the white into zeros.
const json two_by_two_png_pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
// No colour byte occurs twice, so swapped channels, rows or columns would all change the list.
const json two_by_two_ico_pixels = {10, 20, 30, 255, 40, 50, 60, 200, 70, 80, 90, 255, 100, 110, 120, 255};
const json two_by_two = {{"width", 2}, {"height", 2}};

// The page runs the commands on its own and sends the answers in one report, keyed by step; the
// test then plays the user on the open context menu and waits for the page to hear of it.
TEST(NativeGroups, ImagesAndMenusAnswerEveryCommandAndAPopupItemReachesThePage) {
  // The menu answers build on each other. The menu starts with five items (plain, copy, file,
  // check, icon); remove takes plain and leaves four, remove_at takes copy and leaves three, hence
  // the "(3 items)" in the answer to the insert at 99. Adding or moving a step changes the answers
  // after it.
  const std::vector<std::pair<std::string, json>> expected{
      {"image.new", ok("number")},
      {"image.rgba", ok({1, 2, 3, 4, 5, 6, 7, 8})},
      {"image.size", ok({{"width", 2}, {"height", 1}})},
      {"image.new.wrongLength", error("the RGBA data of a 1 × 1 image must be 4 bytes long, got 3")},
      {"image.new.zeroWidth", error("an image needs a width and a height above 0, got 0 × 1")},
      {"image.new.missingWidth",
       error("invalid args `width` for command `new`: command new missing required key width")},
      {"image.new.byteTooLarge", error("invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8")},
      {"image.new.rgbaNotASequence",
       error("invalid args `rgba` for command `new`: invalid type: string \"pixels\", expected a sequence")},
      {"image.from_bytes.png", ok({{"size", two_by_two}, {"rgba", two_by_two_png_pixels}})},
      {"image.from_bytes.ico", ok({{"size", two_by_two}, {"rgba", two_by_two_ico_pixels}})},
      {"image.from_path", ok({{"size", two_by_two}, {"rgba", two_by_two_png_pixels}})},
      {"image.rgba.unknownRid", error("The resource id 99999 is invalid.")},
      {"menu.new", ok({"main-menu", "Menu", "Submenu", "Check", "Icon", "MenuItem", "Predefined"})},
      {"menu.append", ok(nullptr)},
      {"menu.prepend", ok(nullptr)},
      {"menu.insert", ok(nullptr)},
      {"menu.items", ok(pairs({{"MenuItem", "plain"}, {"Predefined", "copy"}, {"Submenu", "file"}, {"Check", "check"},
                               {"Icon", "icon"}}))},
      {"menu.get", ok({"MenuItem", "open"})},
      {"menu.get.missing", ok(nullptr)},
      {"menu.text", ok("Plain")},
      {"menu.set_text", ok("Plainer")},
      {"menu.text.predefined", ok("Copy")},
      {"menu.text.ofMenu", error("a `Menu` has no text")},
      {"menu.is_enabled", ok(false)},
      {"menu.set_enabled", ok(true)},
      {"menu.is_checked", ok(false)},
      {"menu.set_checked", ok(true)},
      {"menu.is_checked.ofPlain", error("a `MenuItem` has no checked state")},
      {"menu.set_accelerator", ok(nullptr)},
      {"menu.set_accelerator.unknownKey", error("invalid accelerator `Ctrl+Nope`: unknown key `Nope`")},
      {"menu.set_icon", ok({nullptr, nullptr})},
      {"menu.set_icon.ofPlain", error("a `MenuItem` has no icon")},
      {"menu.remove", ok(pairs({{"Predefined", "copy"}, {"Submenu", "file"}, {"Check", "check"}, {"Icon", "icon"}}))},
      {"menu.remove.notThere", error("item `plain` is not in the menu")},
      {"menu.remove_at", ok({"Predefined", "copy"})},
      {"menu.remove_at.pastEnd", ok(nullptr)},
      {"menu.insert.pastEnd", error("position 99 is past the end of the menu (3 items)")},
      {"menu.append.itself", error("a submenu cannot contain itself")},
      {"menu.append.aMenu", error("a `Menu` cannot be an item; use a `Submenu`")},
      {"menu.new.unknownKind",
       error("invalid args `kind` for command `new`: unknown variant `Bogus`, expected one of `Menu`, `Submenu`, "
             "`MenuItem`, `Check`, `Icon`, `Predefined`")},
      {"menu.new.badHandler",
       error("invalid args `handler` for command `new`: invalid channel value `5`, expected a string in the "
             "`__CHANNEL__:ID` format")},
      {"menu.items.unknownRid", error("The resource id 99999 is invalid.")},
      {"menu.set_as_windows_menu_for_nsapp", ok(nullptr)},
      {"menu.set_as_help_menu_for_nsapp", ok(nullptr)},
      {"menu.create_default", ok({"Edit", "View", "Window"})},
      {"menu.set_as_window_menu", ok(true)},
      {"menu.set_as_app_menu", ok(true)},
      {"menu.set_as_window_menu.unknownWindow", error("there is no window labelled `nowhere`")},
      {"menu.popup", ok(nullptr)},
  };

  PageFolder pages;
  ScratchFolder data;
  // The server must listen before the shell starts and asks for the page. Locals are destroyed in
  // reverse order, so the shell goes first, then the server, then the folder it serves.
  PageServer server("commands.html", KELVO_E2E_PORT, pages.path());
  ShellSession session(data.path());
  // The report already holds the answer to menu.popup, though nothing has been clicked yet. The
  // command therefore has to answer while the menu is still open; if it waited for the user's
  // choice, this wait would run out.
  const auto seen = server.wait_for_report("commands", 90s);
  ASSERT_TRUE(seen) << session.shell.standard_error();
  // EXPECT, not ASSERT, so one run lists every step with a wrong answer.
  for (const auto& [step, answer] : expected) EXPECT_EQ((*seen)[step], answer) << step;

  // Texts that come from elsewhere (the decoder, the resource table) are checked for what is ours.
  EXPECT_TRUE((*seen)["image.from_bytes.garbage"]["error"].get<std::string>().starts_with("cannot decode the image: "))
      << (*seen)["image.from_bytes.garbage"];
  // The whole text is compared here, path included: it is the same path that PageFolder wrote to
  // paths.json.
  EXPECT_EQ((*seen)["image.from_path.missing"], error("cannot read the image file " + pages.path() + "/no-such-image.png"));
  EXPECT_TRUE((*seen)["image.size.closed"]["error"].get<std::string>().ends_with(" is invalid.")) << (*seen)["image.size.closed"];
  EXPECT_TRUE((*seen)["menu.items.anImage"]["error"].get<std::string>().ends_with(" is invalid."));
  EXPECT_TRUE((*seen)["menu.set_icon.notAnImage"]["error"].get<std::string>().ends_with(" is invalid."));
  EXPECT_TRUE((*seen)["menu.new.unknownPredefined"]["error"].get<std::string>().starts_with(
      "invalid args `item` for command `new`: unknown variant `Nope`, expected one of `Separator`, `Copy`"));

  // The context menu is on the screen: choosing its only item (the check item) flips it and tells the page.
  const auto popup = session.x.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "no popup menu mapped";
  // The centre of the popup hits the item only because there is just one; with more items the
  // click could land on another.
  click(popup->x + popup->size.width / 2, popup->y + popup->size.height / 2, 1);
  const auto activated = server.wait_for_report("activated", 30s);
  ASSERT_TRUE(activated) << session.shell.standard_error();
  // The inner parentheses keep the preprocessor from splitting the braced list at its commas into
  // extra macro arguments.
  EXPECT_EQ(*activated, (json{{"id", "check"}, {"checked", true}}));

  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

// The page moves through three reports: tray-made after the commands, tray-clicked after the
// user's click, tray-removed at the end. Waiting for one report discards others read before it, so
// the waits must keep the page's order.
TEST(NativeGroups, TrayIconDocksInTheSystemTrayReportsClicksAndLeavesWhenRemoved) {
  PageFolder pages;
  ScratchFolder data;
  // Made before the shell, so that a tray is there when the page creates its icon.
  TrayHost host;
  PageServer server("tray.html", KELVO_E2E_PORT, pages.path());
  ShellSession session(data.path());
  const auto made = server.wait_for_report("tray-made", 90s);
  ASSERT_TRUE(made) << session.shell.standard_error();
  // An ok(nullptr) shows only that the command was accepted, not what it did to the icon. The
  // generated id cannot be known beforehand, so its step expects the word "string" instead of an
  // id.
  const std::vector<std::pair<std::string, json>> expected{
      {"tray.new", ok("e2e-tray")},
      {"tray.new.generatedId", ok("string")},
      {"tray.new.duplicateId", error("a tray icon with the id `e2e-tray` already exists")},
      {"tray.new.withoutHandler", error("invalid args `handler` for command `new`: command new missing required key handler")},
      {"tray.get_by_id", ok(true)},
      {"tray.get_by_id.unknown", ok(nullptr)},
      {"tray.set_icon", ok(nullptr)},
      {"tray.set_icon.default", ok(nullptr)},
      {"tray.set_menu", ok(nullptr)},
      {"tray.set_tooltip", ok(nullptr)},
      {"tray.set_title", ok(nullptr)},
      {"tray.set_visible", ok(nullptr)},
      {"tray.set_visible.missing",
       error("invalid args `visible` for command `set_visible`: command set_visible missing required key visible")},
      {"tray.set_temp_dir_path", ok(nullptr)},
      {"tray.set_icon_as_template", ok(nullptr)},
      {"tray.set_icon_with_as_template", ok(nullptr)},
      {"tray.set_show_menu_on_left_click", ok(nullptr)},
      {"tray.set_title.unknownRid", error("The resource id 99999 is invalid.")},
  };
  for (const auto& [step, answer] : expected) EXPECT_EQ((*made)[step], answer) << step;
  // These texts are compared by their ending alone, as in the menu test.
  for (const char* step : {"tray.set_icon.notAnImage", "tray.set_menu.anImage"}) {
    EXPECT_TRUE((*made)[step]["error"].get<std::string>().ends_with(" is invalid.")) << step << (*made)[step];
  }

  // Docking happens apart from the command's answer, so the report above does not prove that there
  // is an icon to click yet.
  const auto icon = host.wait_for_dock(30s);
  ASSERT_TRUE(icon) << "the tray icon never docked";
  click(TrayHost::x + TrayHost::icon_size / 2, TrayHost::y + TrayHost::icon_size / 2, 1);
  const auto clicked = server.wait_for_report("tray-clicked", 30s);
  ASSERT_TRUE(clicked) << session.shell.standard_error();
  // One xdotool click is a press and a release, so the page must receive two events that differ in
  // buttonState.
  for (const auto& [name, state] : {std::pair{"down", "Down"}, std::pair{"up", "Up"}}) {
    const json& event = (*clicked)[name];
    EXPECT_EQ(event["type"], "Click") << event;
    EXPECT_EQ(event["id"], "e2e-tray") << event;
    EXPECT_EQ(event["button"], "Left") << event;
    EXPECT_EQ(event["buttonState"], state) << event;
    // The position is the display point the pointer was sent to, not an offset within the icon.
    EXPECT_EQ(event["position"], (json{{"x", TrayHost::x + TrayHost::icon_size / 2}, {"y", TrayHost::y + TrayHost::icon_size / 2}}))
        << event;
  }

  const auto removed = server.wait_for_report("tray-removed", 30s);
  ASSERT_TRUE(removed) << session.shell.standard_error();
  EXPECT_EQ((*removed)["tray.remove_by_id"], ok(nullptr));
  EXPECT_EQ((*removed)["tray.remove_by_id.channelReleased"], ok(true));
  // Looking up a removed id answers null, just as for an unknown one, while using the old
  // resource, as the next check does, is an error.
  EXPECT_EQ((*removed)["tray.get_by_id.removed"], ok(nullptr));
  EXPECT_TRUE((*removed)["tray.set_tooltip.removed"]["error"].get<std::string>().ends_with(" is invalid."));
  // Checked before the shell is closed, because the program's exit would take the icon out of the
  // tray as well.
  EXPECT_TRUE(host.wait_for_undock(10s)) << "the icon stayed in the tray";

  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
