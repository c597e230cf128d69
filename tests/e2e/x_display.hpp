#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::e2e {

// A virtual X display for the test run; DISPLAY points at it while it lives.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

 private:
  int pid_ = -1;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// What a person would see of the display: top-level windows, their titles and sizes.
class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // Mapped top-level windows whose title is exactly `title`.
  std::vector<Window> windows_titled(const std::string& title);
  std::optional<Window> wait_for_window(const std::string& title, std::chrono::milliseconds limit);
  Size size(Window window);
  // The window's icon as the window manager reads it: size and straight RGBA pixels.
  std::pair<Size, std::vector<unsigned char>> icon(Window window);
  // Whether a window manager has announced itself on the screen.
  bool window_manager_running();
  // Asks the window to close, as a window manager's close button does.
  void request_close(Window window);

  // Under a window manager: the windows it manages whose title is exactly `title`, the one it made active
  // (none when it names none), minimising one as its button does, and whether one is minimised or full screen.
  std::vector<Window> managed_windows_titled(const std::string& title);
  std::optional<Window> active_window();
  void minimize(Window window);
  bool minimized(Window window);
  bool fullscreen(Window window);

  // Mapped override-redirect windows on the screen (menus, tooltips; not the off-screen helpers toolkits map)
  // with their places.
  struct Placed {
    Window window;
    int x, y;
    Size size;
  };
  std::vector<Placed> popups();
  std::optional<Placed> wait_for_popup(std::chrono::milliseconds limit);

  // How long the window's UI thread takes to answer a ping (_NET_WM_PING, which the toolkit answers from its
  // event loop); nothing when no answer comes within `limit`.
  std::optional<std::chrono::milliseconds> ping(Window window, std::chrono::milliseconds limit);

  // Reports top-level windows being mapped from now on: call before starting the program to watch.
  void watch_for_maps();
  std::optional<Window> next_map(std::chrono::milliseconds limit);

 private:
  std::string title_of(Window window);
  // Mapped children of the root window with their attributes.
  std::vector<std::pair<Window, XWindowAttributes>> viewable_top_levels();
  // Whether the window manager's _NET_WM_STATE of the window holds the atom `name`.
  bool has_state(Window window, const char* name);
  Display* display_;
  long pings_ = 0;
};

}  // namespace kelvo::e2e
