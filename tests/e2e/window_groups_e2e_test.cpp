// The window and web view command groups from a real page, with a window manager on the display so that
// frames, focus and maximising behave as on a desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "window_manager.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// The ids of visible top-level windows whose title contains `title`, found through the window manager's frames.
std::vector<std::string> visible_windows(const std::string& title) {
  ScratchFolder out;
  const auto file = out.path() / "ids";
  ChildProcess search("/bin/sh", {"-c", "/usr/bin/xdotool search --onlyvisible --name \"$0\" > \"$1\"", title,
                                  file.string()});
  (void)search.wait_for_exit(10s);
  std::ifstream in(file);
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

TEST(WindowGroups, EveryWindowAndWebviewCommandAnswersFromThePage) {
  WindowManager manager;
  ScratchFolder pages;
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "report.js", pages.path() / "report.js");
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "window" / "index.html", pages.path() / "index.html");
  fs::create_directory_symlink(KELVO_PAGE_CLIENT, pages.path() / "lib");
  ChildProcess pointer("/usr/bin/xdotool", {"mousemove", "123", "45"});
  ASSERT_EQ(pointer.wait_for_exit(10s), 0);

  ScratchFolder data;
  PageServer server("index.html", KELVO_E2E_PORT, pages.path().string());
  ChildProcess shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  const auto seen = server.wait_for_report("window", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  const json& r = *seen;

  const auto ok = [](json value) { return json{{"ok", std::move(value)}}; };
  const auto error = [](const std::string& text) { return json{{"error", text}}; };
  const json inner_size = {{"width", 1440}, {"height", 900}};
  const json screen = {
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
  };
  const std::pair<std::string, json> exact[] = {
      {"label", ok("main")},
      {"getAll", ok({"main"})},
      {"title", ok("Kelvo")},
      {"scaleFactor", ok(1)},
      {"innerSize", ok(inner_size)},
      {"isFullscreen", ok(false)},
      {"isMinimized", ok(false)},
      {"isMaximized", ok(false)},
      {"isFocused", ok(true)},
      {"isDecorated", ok(true)},
      {"isResizable", ok(true)},
      {"isMaximizable", ok(true)},
      {"isMinimizable", ok(true)},
      {"isClosable", ok(true)},
      {"isVisible", ok(true)},
      {"isEnabled", ok(true)},
      {"isAlwaysOnTop", ok(false)},
      {"theme", ok("light")},
      {"activityName", ok(nullptr)},
      {"sceneIdentifier", ok(nullptr)},
      {"titleOfNope", error("window `nope` not found")},
      {"monitorOffScreen", ok(nullptr)},
      {"monitorFromText",
       error("invalid args `x` for command `monitor_from_point`: invalid type: string \"a\", expected f64")},
      {"cursorPosition", ok({{"x", 123}, {"y", 45}})},
      {"darkScheme", ok({"dark", true})},
      {"systemScheme", ok({"light", false})},
      {"lightScheme", ok({nullptr, "light", false})},
      {"blueTheme",
       error("invalid args `theme` for command `set_theme`: unknown variant `blue`, expected `light` or `dark`")},
      {"themeOfNope", error("window `nope` not found")},
      {"webviews", ok(json::array({json::array({"main", "main"})}))},
      {"webviewPosition", ok({{"x", 0}, {"y", 0}})},
      {"webviewSize", ok(inner_size)},
      {"webviewOfNope", error("window `nope` not found")},
      {"positionLabelNotText",
       error("invalid args `label` for command `webview_position`: invalid type: integer `5`, expected a string")},
  };
  for (const auto& [name, expected] : exact) EXPECT_EQ(r.value(name, json()), expected) << name;

  // The one monitor of the virtual screen, the same whichever way it is asked for.
  const json monitor = r["primaryMonitor"]["ok"];
  EXPECT_EQ(monitor["position"], screen["position"]);
  EXPECT_EQ(monitor["size"], screen["size"]);
  EXPECT_EQ(monitor["scaleFactor"], 1);
  EXPECT_EQ(r["availableMonitors"], ok({monitor}));
  EXPECT_EQ(r["currentMonitor"], ok(monitor));
  EXPECT_EQ(r["monitorAtOrigin"], ok(monitor));

  // The frame the window manager drew is outside the client area.
  const json inner = r["innerPosition"]["ok"], outer = r["outerPosition"]["ok"];
  const json outer_size = r["outerSize"]["ok"];
  EXPECT_LE(outer["x"].get<int>(), inner["x"].get<int>());
  EXPECT_LT(outer["y"].get<int>(), inner["y"].get<int>()) << "no title bar above the client area";
  EXPECT_GE(outer_size["width"].get<int>(), 1440);
  EXPECT_GT(outer_size["height"].get<int>(), 900);

  // Maximised, the client area grows to the screen's work area (less the frame); restored, it is back.
  const json maximized = r["maximize"]["ok"];
  EXPECT_EQ(maximized[0], true);
  EXPECT_GT(maximized[1]["width"].get<int>(), 1440);
  EXPECT_GT(maximized[1]["height"].get<int>(), 900);
  EXPECT_EQ(r["restore"], ok({false, inner_size}));

  // The developer tools open docked below the page, and the window still closes cleanly with them open.
  const auto opened = server.wait_for_report("devtools-open", 60s);
  ASSERT_TRUE(opened) << shell.standard_error();
  EXPECT_LT(opened->get<int>(), 900);

  const auto main_window = visible_windows("^Kelvo$");
  ASSERT_EQ(main_window.size(), 1U);
  XClient x;
  x.request_close(std::stoul(main_window.front()));
  EXPECT_EQ(shell.wait_for_exit(30s), 0) << shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
