#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_loop.hpp"
#include "shell/screen_geometry.hpp"
#include "shell/theme.hpp"
#include "shell/window_registry.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// A window as the toolkit reports it at one moment. Positions and sizes in physical pixels; the inner
// rectangle is the client area, the outer one includes the frame.
struct WindowState {
  std::string title;
  double scale_factor = 1;
  ScreenPoint inner_position;
  ScreenPoint outer_position;
  ScreenSize inner_size;
  ScreenSize outer_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
};

// The toolkit's side of the window and web view commands. Windows are named by label; a web view has its
// window's label. UI thread only. A label with no window gives `window_not_found`.
class NativeWindows {
 public:
  virtual ~NativeWindows() = default;

  [[nodiscard]] virtual std::vector<std::string> labels() = 0;  // in label order
  [[nodiscard]] virtual Result<WindowState> state(std::string_view label) = 0;
  [[nodiscard]] virtual std::vector<Monitor> monitors() = 0;  // exactly one of them primary
  [[nodiscard]] virtual ScreenPoint cursor_position() = 0;

  // The theme the window shows: the one set for it, or the system's.
  [[nodiscard]] virtual Result<Theme> theme(std::string_view label) = 0;
  // Applies `theme` to the window's web view colour scheme (and title bar where the system draws one);
  // none follows the system again.
  [[nodiscard]] virtual Result<void> set_theme(std::string_view label, std::optional<Theme> theme) = 0;
  // Maximises a restored window and restores a maximised one; a window that cannot be maximised stays.
  [[nodiscard]] virtual Result<void> toggle_maximize(std::string_view label) = 0;
  // Shows the window, restored if minimised, in front of the others with the input focus.
  [[nodiscard]] virtual Result<void> bring_to_front(std::string_view label) = 0;

  // The web view's place inside its window's client area, and its size.
  [[nodiscard]] virtual Result<ScreenRect> webview_bounds(std::string_view label) = 0;
  // Opens the web view's developer tools, or closes them where the engine can.
  [[nodiscard]] virtual Result<void> toggle_devtools(std::string_view label) = 0;
};

// What a command group working on the native windows uses of the application: the loop that has them.
struct NativeWindowsUses {
  EventLoop& loop;
};

// The loop's windows, or the error a page sees where there are none.
[[nodiscard]] inline Result<NativeWindows*> require_native_windows(EventLoop& loop) {
  if (NativeWindows* windows = loop.native_windows()) return windows;
  return fail("this shell has no native windows");
}

}  // namespace kelvo::shell
