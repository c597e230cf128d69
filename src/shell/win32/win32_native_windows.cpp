#include "shell/win32/win32_native_windows.hpp"

#include <shellscalingapi.h>


#include "platform/wide_text.hpp"
#include "shell/win32/win32_system_theme.hpp"
#include "shell/win32/win32_window.hpp"
#include "shell/window_backend.hpp"

namespace kelvo::shell {
namespace {

// An inverted span gives 0: from 100 to 40 would otherwise wrap to a huge unsigned number.
std::uint32_t length(LONG from, LONG to) { return static_cast<std::uint32_t>(std::max<LONG>(0, to - from)); }

ScreenRect screen_rect(const RECT& rect) {
  return {{rect.left, rect.top}, {length(rect.left, rect.right), length(rect.top, rect.bottom)}};
}

// All bits of `style` must be set. WS_CAPTION is two bits, one of them WS_BORDER, so a window with
// just a border does not pass as captioned.
bool has_style(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style; }

std::string title_of(HWND window) {
  // One extra place for the terminator GetWindowTextW writes. The reported length may exceed the
  // real one, so the count actually copied sets the final size: "Home" takes 5 places and ends at
  // 4.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  return platform::narrow(title);
}

// Only a greyed close item stops closing; a window without one closes as any other.
bool closable(HWND window) {
  // FALSE fetches the menu as it is; TRUE would reset it and lose a greyed close item.
  // GetMenuState answers -1 when there is no such item.
  const HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return true;
  const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

// Fullscreen as the shell makes it: the caption gone and the whole monitor covered.
bool fullscreen(HWND window, const RECT& outer) {
  if (has_style(window, WS_CAPTION) || IsIconic(window)) return false;
  MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
  const RECT& area = monitor.rcMonitor;
  // Covering is enough, an exact match is not needed. On a 1920x1080 monitor a window ending at
  // 1080 passes, while one that stops above the taskbar at 1040 does not.
  return outer.left <= area.left && outer.top <= area.top && outer.right >= area.right && outer.bottom >= area.bottom;
}

// 96 dpi is a factor of 1, 144 dpi is 1.5.
double scale_of(UINT dpi) { return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI; }

// Looked up at run time: shcore.dll is not among the system libraries the program imports.
UINT monitor_dpi(HMONITOR monitor) {
  using GetDpi = decltype(&GetDpiForMonitor);
  // Resolved on the first call and kept, a failure included. The library is never freed, so the
  // pointer stays valid.
  static const GetDpi get_dpi = []() -> GetDpi {
    const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shcore == nullptr) return nullptr;
    return reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT x = 0, y = 0;
  // The effective DPI is the same on both axes, so x alone will do. Without the function, or when
  // it fails, the system DPI stands in.
  if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return x;
  return GetDpiForSystem();
}

// Called once per monitor, with the caller's vector in `list`. One whose details cannot be read is
// left out; TRUE keeps the enumeration going.
BOOL CALLBACK add_monitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  MONITORINFOEXW info{};
  // The size of the extended struct is what tells GetMonitorInfoW to fill in szDevice as well.
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(handle, &info)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        {platform::narrow(info.szDevice), screen_rect(info.rcMonitor), screen_rect(info.rcWork),
         scale_of(monitor_dpi(handle)), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

class Win32NativeWindows final : public WindowBackend<Win32WindowRecord> {
 public:
  explicit Win32NativeWindows(const EventLoop& loop) : WindowBackend(loop) {}

  std::vector<Monitor> monitors() override {
    std::vector<Monitor> monitors;
    // Returns only after the last callback, so passing the address of a local is fine.
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    ensure_one_primary(monitors);
    return monitors;
  }

  ScreenPoint cursor_position() override {
    POINT point{0, 0};
    GetCursorPos(&point);
    return {point.x, point.y};
  }

 protected:
  WindowState state_of(const Win32WindowRecord& native) override {
    const HWND window = native.window;
    WindowState state;
    state.title = title_of(window);
    state.scale_factor = scale_of(GetDpiForWindow(window));
    // A client rectangle starts at 0,0, so it yields only the size; the position comes from
    // mapping the client origin to the screen.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    state.inner_position = {origin.x, origin.y};
    state.inner_size = screen_rect(client).size;
    RECT outer{};
    GetWindowRect(window, &outer);
    const ScreenRect frame = screen_rect(outer);
    state.outer_position = frame.position;
    state.outer_size = frame.size;
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    state.fullscreen = fullscreen(window, outer);
    state.minimized = IsIconic(window) != FALSE;
    state.maximized = IsZoomed(window) != FALSE;
    state.focused = GetForegroundWindow() == window;
    state.decorated = has_style(window, WS_CAPTION);
    state.resizable = has_style(window, WS_THICKFRAME);
    state.maximizable = has_style(window, WS_MAXIMIZEBOX);
    state.minimizable = has_style(window, WS_MINIMIZEBOX);
    state.closable = closable(window);
    state.visible = IsWindowVisible(window) != FALSE;
    state.enabled = IsWindowEnabled(window) != FALSE;
    state.always_on_top = (extended & WS_EX_TOPMOST) != 0;
    return state;
  }

  Theme unchosen_theme() override { return win32_system_theme(); }

  void show_theme(Win32WindowRecord& native, std::optional<Theme> chosen) override {
    apply_title_bar_theme(native.window, chosen.value_or(win32_system_theme()));
    if (native.engine) {
      native.engine->set_color_scheme(chosen);
      native.engine->set_background(chosen.value_or(win32_system_theme()));
    }
    InvalidateRect(native.window, nullptr, TRUE);
  }

  void maximize_or_restore(const Win32WindowRecord& native) override {
    const HWND window = native.window;
    // Both styles are required, so a fixed-size window stays put, and so does one that
    // toggle_fullscreen has stripped of them.
    if (!has_style(window, WS_THICKFRAME) || !has_style(window, WS_MAXIMIZEBOX)) return;
    ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
  }

  // The foreground right comes from the start that asked (AllowSetForegroundWindow).
  void restore_and_raise(const Win32WindowRecord& native) override {
    if (IsIconic(native.window)) ShowWindow(native.window, SW_RESTORE);
    if (!IsWindowVisible(native.window)) ShowWindow(native.window, SW_SHOW);
    SetForegroundWindow(native.window);
  }

  ScreenRect bounds_of_webview(const Win32WindowRecord& native) override {
    if (native.engine) return screen_rect(native.engine->bounds());
    // Without an engine there is nothing in the client area but where the web view would be: all of it.
    RECT client{};
    GetClientRect(native.window, &client);
    return screen_rect(client);
  }

  Result<void> open_or_close_devtools(std::string_view label, const Win32WindowRecord& native) override {
    WebviewEngine* engine = native.engine.get();
    if (engine == nullptr) return fail("the window `" + std::string(label) + "` has no web view");
    // Open only: the engine cannot close its tools, the user closes their window.
    return engine->open_devtools();
  }
};

}  // namespace

std::unique_ptr<NativeWindows> make_win32_native_windows(const EventLoop& loop) {
  return std::make_unique<Win32NativeWindows>(loop);
}

}  // namespace kelvo::shell
