#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

namespace kelvo::e2e {

// A system-tray host as a desktop panel runs one (XEmbed system tray protocol): it owns the screen's
// _NET_SYSTEM_TRAY_S0 selection, docks icons that ask for it into a window of its own, and sees them leave.
class TrayHost {
 public:
  // The window icons dock into, in root coordinates.
  static constexpr int x = 100, y = 100, icon_size = 24;

  TrayHost();
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Waits for an icon's dock request and embeds it; the icon's window.
  std::optional<Window> wait_for_dock(std::chrono::milliseconds limit);
  // Whether the docked icon left (unmapped, destroyed or taken elsewhere) within `limit`.
  bool wait_for_undock(std::chrono::milliseconds limit);

 private:
  [[nodiscard]] bool docked_and_viewable();
  template <class Predicate>
  bool wait_for_event(std::chrono::milliseconds limit, Predicate&& done);

  Display* display_;
  Window manager_ = 0;
  Window socket_ = 0;
  Window icon_ = 0;
};

}  // namespace kelvo::e2e
