// Window state, monitors, the cursor, themes and the web view's place through the Win32 API under real
// windows: a normal one, one that cannot be resized or maximised, one kept on top and a captionless one
// covering the primary monitor. No web view engine except a stand-in that records what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recording_loop.hpp"
#include "system_theme_setting.hpp"
#include "shell/win32/win32_native_windows.hpp"

namespace kelvo::shell {
namespace {

// Records what the window commands ask of a web view.
class FakeEngine final : public WebviewEngine {
 public:
  // Edges rather than a size: 208 - 8 and 140 - 40 make this a 200 x 100 rectangle at 8,40, which
  // the bounds test expects back.
  RECT placed{8, 40, 208, 140};
  // One entry per call, in order; nullopt stands for a request to follow the system and is kept
  // apart from either theme.
  std::vector<std::optional<Theme>> schemes;
  int devtools_opened = 0;

  // These calls leave no trace, so a test using this engine cannot tell whether they were made.
  void resize(const RECT&) override {}
  void set_visible(bool) override {}
  void parent_moved() override {}
  void focus() override {}
  void post_to_document(const std::string&, const std::string&) override {}
  [[nodiscard]] RECT bounds() const override { return placed; }
  Result<void> open_devtools() override {
    ++devtools_opened;
    return {};
  }
  void set_color_scheme(std::optional<Theme> theme) override { schemes.push_back(theme); }
  // Takes a definite theme where the colour scheme may be none, so the caller has to resolve
  // "follow the system" before calling.
  void set_background(Theme theme) override { backgrounds.push_back(theme); }
  std::vector<Theme> backgrounds;
};

// The structure's size has to be filled in before the call, or GetMonitorInfoW fails. rcMonitor is
// the whole screen, taskbar included, which a fullscreen window must cover.
RECT primary_monitor_area() {
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcMonitor;
}

// The outer rectangle of a window whose client area is `width` x `height` at 0,0.
RECT frame_for(DWORD style, DWORD extended_style, LONG width, LONG height) {
  // The rectangle grows outwards from the client area, so left and top normally end up negative.
  // With an 8 pixel border on each side, a width of 640 becomes -8 to 648, and the client area
  // starts 8 pixels inside the window.
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, extended_style);
  return frame;
}

// Success also gives a text, so a call that should have been refused fails its comparison with a
// readable value. The result's value is never touched, which lets this serve Result<void> too.
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? std::string("(no error)") : result.error().message;
}

// An error comes back as its message, so comparing with "dark" or "light" fails and shows the
// cause instead of dereferencing an empty result.
std::string name_of(const Result<Theme>& theme) {
  if (!theme) return theme.error().message;
  return *theme == Theme::Dark ? "dark" : "light";
}

// Creates four real windows of differing styles, records them in the loop under their labels and
// builds the native side on that loop. Tests act on a window through its handle and read the
// outcome through `native`, or the other way round.
class NativeWindowsTest : public ::testing::Test {
 protected:
  // Keeps the caption, system menu and minimise box, so the window still counts as decorated and
  // minimizable. The cast makes the complement an unsigned DWORD operation.
  static constexpr DWORD fixed_style = WS_OVERLAPPEDWINDOW & ~static_cast<DWORD>(WS_MAXIMIZEBOX | WS_THICKFRAME);

  void SetUp() override {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KelvoNativeWindowsTest";
    // The class stays registered after a test ends, so later tests in the same process fail here
    // and use the class that is already there. The result is therefore not checked; a missing
    // class would show as null windows below.
    RegisterClassExW(&window_class);

    // Kept as a member because the geometry test derives its expected positions and sizes from the
    // frame's edges.
    main_frame = frame_for(WS_OVERLAPPEDWINDOW, 0, 640, 480);
    windows["main"] = create(L"Kelvo", WS_OVERLAPPEDWINDOW, 0, 100, 120, main_frame);
    windows["fixed"] = create(L"Fixed", fixed_style, 0, 200, 220, frame_for(fixed_style, 0, 320, 240));
    windows["top"] = create(L"Top", WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, 300, 320,
                            frame_for(WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, 320, 240));
    // A popup without a border has no frame to add, so its outer rectangle equals the monitor's
    // exactly; that is what should make it read as fullscreen.
    const RECT screen = primary_monitor_area();
    windows["full"] = create(L"Full", WS_POPUP, 0, screen.left, screen.top,
                             RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top});
    for (const auto& [label, window] : windows) ASSERT_NE(window, nullptr) << label;

    for (const auto& [label, window] : windows) loop.record(label, window);
    native = make_win32_native_windows(loop);
  }

  void TearDown() override {
    for (const auto& [label, window] : windows) DestroyWindow(window);
  }

  // `x` and `y` place the outer corner. The frame contributes its extent alone, as its left and
  // top may be negative offsets.
  static HWND create(const wchar_t* title, DWORD style, DWORD extended_style, int x, int y, const RECT& frame) {
    return CreateWindowExW(extended_style, L"KelvoNativeWindowsTest", title, style, x, y, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  // Uses EXPECT because ASSERT returns without a value and cannot be used here. After a failure
  // the caller goes on with a default state, so further mismatches may follow from the first.
  WindowState state_of(const std::string& label) {
    auto state = native->state(label);
    EXPECT_TRUE(state) << label << ": " << error_text(state);
    return state.value_or(WindowState{});
  }

  RECT main_frame{};
  std::map<std::string, HWND, std::less<>> windows;
  // Declared before `native`, so it is destroyed after it; the native side is built on this loop.
  RecordingLoop loop;
  std::unique_ptr<NativeWindows> native;
};

TEST_F(NativeWindowsTest, LabelsComeSortedAndUnknownLabelsAreRefused) {
  EXPECT_EQ(native->labels(), (std::vector<std::string>{"fixed", "full", "main", "top"}));

  // The calls return different Result types; turning each into its error text lets one table and
  // one comparison cover them all.
  const std::map<std::string, std::function<std::string(NativeWindows&)>> calls{
      {"state", [](NativeWindows& n) { return error_text(n.state("nope")); }},
      {"theme", [](NativeWindows& n) { return error_text(n.theme("nope")); }},
      {"set_theme", [](NativeWindows& n) { return error_text(n.set_theme("nope", Theme::Dark)); }},
      {"toggle_maximize", [](NativeWindows& n) { return error_text(n.toggle_maximize("nope")); }},
      {"webview_bounds", [](NativeWindows& n) { return error_text(n.webview_bounds("nope")); }},
      {"toggle_devtools", [](NativeWindows& n) { return error_text(n.toggle_devtools("nope")); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(*native), "window `nope` not found") << name;
}

TEST_F(NativeWindowsTest, StateReadsTitleAndGeometry) {
  WindowState state = state_of("main");
  EXPECT_EQ(state.title, "Kelvo");
  // 96 DPI is a scale of 1, so 144 DPI gives 1.5; the divisor is a double to keep the fraction.
  EXPECT_EQ(state.scale_factor, GetDpiForSystem() / 96.0);
  EXPECT_EQ(state.inner_size, (ScreenSize{640, 480}));
  EXPECT_EQ(state.outer_position, (ScreenPoint{100, 120}));
  EXPECT_EQ(state.outer_size, (ScreenSize{static_cast<std::uint32_t>(main_frame.right - main_frame.left),
                                          static_cast<std::uint32_t>(main_frame.bottom - main_frame.top)}));
  // The client area sits inside the frame by the frame's left and top edges.
  EXPECT_EQ(state.inner_position, (ScreenPoint{100 - main_frame.left, 120 - main_frame.top}));
  EXPECT_GT(state.outer_size.width, state.inner_size.width);
  EXPECT_GT(state.outer_size.height, state.inner_size.height);
  // Horizontally the two edges may coincide, but the caption always pushes the client area down,
  // hence the strict comparison for y.
  EXPECT_LE(state.outer_position.x, state.inner_position.x);
  EXPECT_LT(state.outer_position.y, state.inner_position.y);

  // Characters outside ASCII show that the title survives the conversion from UTF-16 to a narrow
  // string.
  SetWindowTextW(windows["main"], L"Kelvo \u2013 \u00dcber");
  EXPECT_EQ(state_of("main").title, "Kelvo \u2013 \u00dcber");

  // Moving the window moves both rectangles.
  SetWindowPos(windows["main"], nullptr, 150, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A state is a snapshot, so it has to be read again after the move.
  state = state_of("main");
  EXPECT_EQ(state.outer_position, (ScreenPoint{150, 170}));
  EXPECT_EQ(state.inner_position, (ScreenPoint{150 - main_frame.left, 170 - main_frame.top}));
}

TEST_F(NativeWindowsTest, FlagsFollowEachWindowsStyleAndState) {
  struct Expected {
    const char* label;
    bool decorated, resizable, maximizable, minimizable, always_on_top, fullscreen;
  };
  // Columns after the label: decorated, resizable, maximizable, minimizable, always on top,
  // fullscreen. They follow from the styles and hold through all the steps below.
  const Expected windows_expected[] = {
      {"main", true, true, true, true, false, false},
      {"fixed", true, false, false, true, false, false},
      {"top", true, true, true, true, true, false},
      {"full", false, false, false, false, false, true},
  };
  // The predicates cover the three flags that the steps change; everything else is compared with
  // the table, and no window may be minimised or maximised yet.
  const auto check = [&](const char* when, const std::function<bool(const Expected&)>& visible,
                         const std::function<bool(const Expected&)>& closable,
                         const std::function<bool(const Expected&)>& enabled) {
    for (const auto& expected : windows_expected) {
      const WindowState state = state_of(expected.label);
      const std::string where = std::string(expected.label) + " " + when;
      EXPECT_EQ(state.decorated, expected.decorated) << where;
      EXPECT_EQ(state.resizable, expected.resizable) << where;
      EXPECT_EQ(state.maximizable, expected.maximizable) << where;
      EXPECT_EQ(state.minimizable, expected.minimizable) << where;
      EXPECT_EQ(state.always_on_top, expected.always_on_top) << where;
      EXPECT_EQ(state.fullscreen, expected.fullscreen) << where;
      EXPECT_EQ(state.visible, visible(expected)) << where;
      EXPECT_EQ(state.closable, closable(expected)) << where;
      EXPECT_EQ(state.enabled, enabled(expected)) << where;
      EXPECT_FALSE(state.minimized) << where;
      EXPECT_FALSE(state.maximized) << where;
    }
  };
  const auto always = [](const Expected&) { return true; };
  const auto never = [](const Expected&) { return false; };
  const auto all_but_main = [](const Expected& e) { return std::string_view(e.label) != "main"; };

  // The steps build on each other: the windows start hidden, as none has WS_VISIBLE, and what one
  // step changes stays in force for the next.
  check("as created", never, always, always);
  for (const auto& [label, window] : windows) ShowWindow(window, SW_SHOWNOACTIVATE);
  check("shown", always, always, always);
  // FALSE fetches the window's own copy of the system menu for changing; TRUE would reset it. The
  // style stays as it was, so the closable flag has to come from the menu item's state.
  EnableMenuItem(GetSystemMenu(windows["main"], FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  check("with main's close item greyed", always, all_but_main, always);
  EnableWindow(windows["main"], FALSE);
  check("with main disabled", always, all_but_main, all_but_main);

  // Comes last because `check` expects no window to be minimised.
  ShowWindow(windows["fixed"], SW_MINIMIZE);
  EXPECT_TRUE(state_of("fixed").minimized);
}

TEST_F(NativeWindowsTest, ToggleMaximizeMaximisesRestoresAndLeavesTheFixedWindowAlone) {
  for (const auto& [label, window] : windows) ShowWindow(window, SW_SHOWNOACTIVATE);

  ASSERT_TRUE(native->toggle_maximize("main"));
  EXPECT_TRUE(IsZoomed(windows["main"]));
  const WindowState maximized = state_of("main");
  EXPECT_TRUE(maximized.maximized);
  EXPECT_FALSE(maximized.fullscreen) << "a maximised window keeps its caption";

  ASSERT_TRUE(native->toggle_maximize("main"));
  EXPECT_FALSE(IsZoomed(windows["main"]));
  EXPECT_FALSE(state_of("main").maximized);
  EXPECT_EQ(state_of("main").inner_size, (ScreenSize{640, 480}));

  // The call succeeds for a window without a maximise box but must change nothing, so the size is
  // compared as well as the zoomed state.
  const WindowState before = state_of("fixed");
  ASSERT_TRUE(native->toggle_maximize("fixed"));
  EXPECT_FALSE(IsZoomed(windows["fixed"]));
  EXPECT_EQ(state_of("fixed").outer_size, before.outer_size);
}

TEST_F(NativeWindowsTest, MonitorsAndCursorMatchTheSystem) {
  const auto monitors = native->monitors();
  // The expected count comes from the system, so the test does not depend on how many screens the
  // machine has.
  ASSERT_EQ(monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
  // Has to stop the test on failure, because the search for the primary monitor below dereferences
  // its result unchecked.
  ASSERT_EQ(std::ranges::count_if(monitors, &Monitor::primary), 1);
  for (const auto& monitor : monitors) {
    ASSERT_TRUE(monitor.name.has_value());
    EXPECT_FALSE(monitor.name->empty());
    EXPECT_GT(monitor.area.size.width, 0u) << *monitor.name;
    EXPECT_GT(monitor.area.size.height, 0u) << *monitor.name;
    EXPECT_GT(monitor.scale_factor, 0) << *monitor.name;
    // The work area lies inside the monitor's area.
    EXPECT_GE(monitor.work_area.position.x, monitor.area.position.x) << *monitor.name;
    EXPECT_GE(monitor.work_area.position.y, monitor.area.position.y) << *monitor.name;
    // The sums are made in signed 64 bits because a monitor left of the primary has a negative
    // position: -1920 plus 1000 must give -920, where unsigned 32-bit arithmetic would give
    // 4294966376.
    EXPECT_LE(monitor.work_area.position.x + static_cast<std::int64_t>(monitor.work_area.size.width),
              monitor.area.position.x + static_cast<std::int64_t>(monitor.area.size.width))
        << *monitor.name;
    EXPECT_LE(monitor.work_area.position.y + static_cast<std::int64_t>(monitor.work_area.size.height),
              monitor.area.position.y + static_cast<std::int64_t>(monitor.area.size.height))
        << *monitor.name;
  }
  const RECT screen = primary_monitor_area();
  const Monitor primary = *std::ranges::find_if(monitors, &Monitor::primary);
  EXPECT_EQ(primary.area, (ScreenRect{{screen.left, screen.top},
                                      {static_cast<std::uint32_t>(screen.right - screen.left),
                                       static_cast<std::uint32_t>(screen.bottom - screen.top)}}));

  // Two different points, so an answer that never changes cannot pass. This moves the machine's
  // real pointer.
  for (const ScreenPoint point : {ScreenPoint{123, 45}, ScreenPoint{7, 300}}) {
    ASSERT_TRUE(SetCursorPos(point.x, point.y));
    EXPECT_EQ(native->cursor_position(), point) << point.x << "," << point.y;
  }
}

TEST_F(NativeWindowsTest, ThemeFollowsTheSystemUntilOneIsSet) {
  const SystemThemeSetting setting;
  struct Case {
    std::optional<DWORD> apps_use_light_theme;
    const char* expected;
  };
  // A missing setting counts as light, the same as 1. The 99 in the failure message merely marks
  // the missing case.
  const Case cases[] = {{std::nullopt, "light"}, {0, "dark"}, {1, "light"}};
  for (const auto& c : cases) {
    SystemThemeSetting::set(c.apps_use_light_theme);
    EXPECT_EQ(name_of(native->theme("main")), c.expected) << c.apps_use_light_theme.value_or(99);
  }

  // The system is made dark first so that a light window can owe its theme to nothing but the
  // call; further down the roles are swapped.
  SystemThemeSetting::set(0);
  ASSERT_TRUE(native->set_theme("main", Theme::Light));
  EXPECT_EQ(name_of(native->theme("main")), "light");
  EXPECT_EQ(name_of(native->theme("fixed")), "dark") << "the theme is set for one window only";
  ASSERT_TRUE(native->set_theme("main", Theme::Dark));
  SystemThemeSetting::set(1);
  EXPECT_EQ(name_of(native->theme("main")), "dark") << "a set theme wins over the system's";
  ASSERT_TRUE(native->set_theme("main", std::nullopt));
  EXPECT_EQ(name_of(native->theme("main")), "light") << "none follows the system again";

  // A new window under the same label starts from the system's theme.
  ASSERT_TRUE(native->set_theme("top", Theme::Dark));
  // The label is forgotten before the new window is recorded under it. The system is still light
  // here, so a dark answer would mean the old window's theme had carried over.
  DestroyWindow(windows["top"]);
  loop.forget("top");
  windows["top"] = create(L"Top again", WS_OVERLAPPEDWINDOW, 0, 0, 0, main_frame);
  ASSERT_NE(windows["top"], nullptr);
  loop.record("top", windows["top"]);
  EXPECT_EQ(name_of(native->theme("top")), "light");
}

// With no engine, the bounds fall back to the whole client area at 0,0, while the developer tools
// have nothing to open and give an error.
TEST_F(NativeWindowsTest, WebviewBoundsAndDevtoolsWithoutAnEngine) {
  const std::pair<const char*, ScreenRect> cases[] = {
      {"main", {{0, 0}, {640, 480}}},
      {"fixed", {{0, 0}, {320, 240}}},
  };
  for (const auto& [label, expected] : cases) {
    const auto bounds = native->webview_bounds(label);
    ASSERT_TRUE(bounds) << label << ": " << error_text(bounds);
    EXPECT_EQ(*bounds, expected) << label;
  }
  EXPECT_EQ(error_text(native->toggle_devtools("main")), "the window `main` has no web view");
}

TEST_F(NativeWindowsTest, AnEngineGetsTheBoundsDevtoolsAndColourScheme) {
  const SystemThemeSetting setting;
  SystemThemeSetting::set(1);
  auto owned = std::make_unique<FakeEngine>();
  // Taken before ownership moves into the window's record. The move leaves the object where it is,
  // so the reference stays valid as long as the record keeps the engine.
  FakeEngine& engine = *owned;
  loop.windows().find<Win32WindowRecord>("top")->engine = std::move(owned);

  const auto bounds = native->webview_bounds("top");
  ASSERT_TRUE(bounds) << error_text(bounds);
  EXPECT_EQ(*bounds, (ScreenRect{{8, 40}, {200, 100}}));

  ASSERT_TRUE(native->toggle_devtools("top"));
  EXPECT_EQ(engine.devtools_opened, 1);

  ASSERT_TRUE(native->set_theme("top", Theme::Dark));
  ASSERT_TRUE(native->set_theme("top", std::nullopt));
  ASSERT_TRUE(native->set_theme("main", Theme::Light));  // another window's web view
  // None is passed on to the engine as none, whereas the background receives the resolved theme:
  // the system is light here, so none becomes Light. The call for `main` adds no entry to either
  // list.
  EXPECT_EQ(engine.schemes, (std::vector<std::optional<Theme>>{Theme::Dark, std::nullopt}));
  // Its background follows the window's theme, the system's when none is set.
  EXPECT_EQ(engine.backgrounds, (std::vector<Theme>{Theme::Dark, Theme::Light}));
}

}  // namespace
}  // namespace kelvo::shell
