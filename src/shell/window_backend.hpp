#pragma once

// The window commands' rules every backend shares, in one place: a label is looked up here, and one with no
// window is answered `window_not_found` before the backend is asked; the theme a page chose for a window is
// kept here, in the window's record. A backend derives from WindowBackend<its record> and implements hooks
// that only ask the toolkit about one window or draw on it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/event_loop.hpp"
#include "shell/native_windows.hpp"

namespace kelvo::shell {

template <class Record>
class WindowBackend : public NativeWindows {
 public:
  explicit WindowBackend(const EventLoop& loop) : loop_(loop) {}

  std::vector<std::string> labels() final { return loop_.windows().labels(); }

  Result<WindowState> state(std::string_view label) final {
    return on(label, [&](Record& window) -> Result<WindowState> { return state_of(window); });
  }

  Result<Theme> theme(std::string_view label) final {
    return on(label, [&](Record& window) -> Result<Theme> { return window.chosen_theme.value_or(unchosen_theme()); });
  }

  Result<void> set_theme(std::string_view label, std::optional<Theme> theme) final {
    return on(label, [&](Record& window) -> Result<void> {
      window.chosen_theme = theme;
      show_theme(window, theme);
      return {};
    });
  }

  Result<void> toggle_maximize(std::string_view label) final {
    return on(label, [&](Record& window) -> Result<void> {
      maximize_or_restore(window);
      return {};
    });
  }

  Result<void> bring_to_front(std::string_view label) final {
    return on(label, [&](Record& window) -> Result<void> {
      restore_and_raise(window);
      return {};
    });
  }

  Result<ScreenRect> webview_bounds(std::string_view label) final {
    return on(label, [&](Record& window) -> Result<ScreenRect> { return bounds_of_webview(window); });
  }

  Result<void> toggle_devtools(std::string_view label) final {
    return on(label, [&](Record& window) { return open_or_close_devtools(label, window); });
  }

 protected:
  [[nodiscard]] virtual WindowState state_of(const Record& window) = 0;
  // The theme a window shows when its page chose none.
  [[nodiscard]] virtual Theme unchosen_theme() = 0;
  // Shows the page's choice, none being the system's.
  virtual void show_theme(Record& window, std::optional<Theme> chosen) = 0;
  // A window that cannot be maximised stays as it is.
  virtual void maximize_or_restore(const Record& window) = 0;
  virtual void restore_and_raise(const Record& window) = 0;
  [[nodiscard]] virtual ScreenRect bounds_of_webview(const Record& window) = 0;
  [[nodiscard]] virtual Result<void> open_or_close_devtools(std::string_view label, const Record& window) = 0;

  [[nodiscard]] const EventLoop& loop() const { return loop_; }

 private:
  template <class Act>
  auto on(std::string_view label, Act act) -> decltype(act(std::declval<Record&>())) {
    Record* window = loop_.windows().template find<Record>(label);
    if (window == nullptr) return window_not_found(label);
    return act(*window);
  }

  const EventLoop& loop_;
};

}  // namespace kelvo::shell
