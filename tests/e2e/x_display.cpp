/*
 * Starts a virtual X server for a test run and talks to it as an ordinary X client. The server's
 * display number goes into DISPLAY, which later connections read, so the server has to be up
 * before a client is constructed. Windows are found in two ways: by walking the root's direct
 * children, or by reading the lists a window manager keeps on the root. Closing and pinging send
 * client messages, and the waits either repeat a query or drain the connection's event queue until
 * a deadline.
 */
#include "x_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "wait_until.hpp"

extern char** environ;

namespace kelvo::e2e {

VirtualDisplay::VirtualDisplay() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 3 in the child is the pipe's write end, matching "-displayfd 3" below; Xvfb picks a
  // free display and writes its number there.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // With -noreset the server keeps its state when the last client disconnects, which happens
  // whenever a short-lived XClient is the only one.
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset", nullptr};
  const int error =
      posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end: otherwise the read below would never see end of file
  // if Xvfb exits without reporting, and would block instead of leaving number empty.
  close(pipe_fds[1]);
  if (error != 0) throw std::runtime_error("cannot start Xvfb");
  std::string number;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(pipe_fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  // A reported "99" becomes ":99", which XOpenDisplay(nullptr) and programs inheriting this
  // environment pick up.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // Other programs' windows come and go between a program listing them and reading them. Xlib's default
  // handler would end the whole run on such an error; the calls report failure and the caller carries on.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// Waiting after the signal reaps the child, so no zombie stays behind.
VirtualDisplay::~VirtualDisplay() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
}

XClient::~XClient() { XCloseDisplay(display_); }

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME when the property is absent.
// A window with neither gives an empty string. The length 1024 counts 32-bit units, so up to 4096
// bytes of title are read.
std::string XClient::title_of(Window window) {
  const Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display_, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// XQueryTree lists children from the bottom of the stack to the top, and that order is kept in the
// result. A window destroyed after the listing fails its attribute query and is left out.
std::vector<std::pair<Window, XWindowAttributes>> XClient::viewable_top_levels() {
  std::vector<std::pair<Window, XWindowAttributes>> found;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  XSync(display_, False);
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      found.emplace_back(children[i], attributes);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Compares whole titles of the root's direct children only. Under a window manager that wraps
// windows in frames those children are the frames; managed_windows_titled finds the clients
// themselves.
std::vector<Window> XClient::windows_titled(const std::string& title) {
  std::vector<Window> found;
  for (const auto& [window, attributes] : viewable_top_levels()) {
    if (title_of(window) == title) found.push_back(window);
  }
  return found;
}

std::optional<Window> XClient::wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
  return test::wait_for(
      [&]() -> std::optional<Window> {
        const auto windows = windows_titled(title);
        if (windows.empty()) return std::nullopt;
        return windows.front();
      },
      limit);
}

std::vector<XClient::Placed> XClient::popups() {
  std::vector<Placed> found;
  for (const auto& [window, attributes] : viewable_top_levels()) {
    // Override-redirect windows bypass the window manager, as menus and tooltips do. Those placed
    // left of or above the screen's origin are not counted.
    if (attributes.override_redirect && attributes.x >= 0 && attributes.y >= 0) {
      found.push_back({window, attributes.x, attributes.y, {attributes.width, attributes.height}});
    }
  }
  return found;
}

std::optional<XClient::Placed> XClient::wait_for_popup(std::chrono::milliseconds limit) {
  return test::wait_for(
      [&]() -> std::optional<Placed> {
        const auto found = popups();
        if (found.empty()) return std::nullopt;
        return found.front();
      },
      limit);
}

Size XClient::size(Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  return {attributes.width, attributes.height};
}

// Returns the first icon in the property as RGBA bytes, or a zero-length pixel list when there is
// none.
std::pair<Size, std::vector<unsigned char>> XClient::icon(Window window) {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::pair<Size, std::vector<unsigned char>> result;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success ||
      data == nullptr) {
    return result;
  }
  // Xlib hands 32-bit properties over as longs: width, height, then ARGB pixels.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  if (count >= 2) {
    result.first = {static_cast<int>(values[0]), static_cast<int>(values[1])};
    // Bounded by both the items received and the declared size: a 2x2 icon uses items 2 to 5, and
    // any further icons after it are ignored. A pixel 0xFF102030 is stored as 10 20 30 FF.
    for (unsigned long i = 2; i < count && i < 2 + values[0] * values[1]; ++i) {
      const unsigned long argb = values[i];
      result.second.insert(result.second.end(),
                           {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                            static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 24)});
    }
  }
  XFree(data);
  return result;
}

bool XClient::window_manager_running() {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool running = status == Success && count == 1;
  if (data != nullptr) XFree(data);
  return running;
}

// Sends the message a window manager sends for its close button, so the program can run its own
// closing code, unlike XKillClient, which cuts its connection.
void XClient::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Without the flush the message could stay in Xlib's output buffer, as nothing here waits for a
  // reply.
  XFlush(display_);
}

// A property of 32-bit items (windows, atoms) as the server holds it.
static std::vector<unsigned long> long_property(Display* display, Window window, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Format 32 items occupy a full long each in Xlib's buffer, hence the pointer type; the copy
    // lets the buffer be freed below.
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// Reads the window manager's own client list, so it finds windows inside frames too. Without a
// window manager that keeps the list, the result is empty.
std::vector<Window> XClient::managed_windows_titled(const std::string& title) {
  XSync(display_, False);
  std::vector<Window> found;
  for (const unsigned long window : long_property(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (title_of(window) == title) found.push_back(window);
  }
  return found;
}

std::optional<Window> XClient::active_window() {
  XSync(display_, False);
  const auto active = long_property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // A missing property and an explicit None both mean that no window has the focus.
  if (active.empty() || active.front() == None) return std::nullopt;
  return active.front();
}

// Only asks the window manager to iconify; the change comes later, so poll minimized() for the
// outcome.
void XClient::minimize(Window window) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
}

bool XClient::minimized(Window window) { return has_state(window, "_NET_WM_STATE_HIDDEN"); }

bool XClient::fullscreen(Window window) { return has_state(window, "_NET_WM_STATE_FULLSCREEN"); }

// A window without _NET_WM_STATE counts as not having the state.
bool XClient::has_state(Window window, const char* name) {
  XSync(display_, False);
  const Atom wanted = XInternAtom(display_, name, False);
  for (const unsigned long state : long_property(display_, window, "_NET_WM_STATE", XA_ATOM)) {
    if (state == wanted) return true;
  }
  return false;
}

std::optional<std::chrono::milliseconds> XClient::ping(Window window, std::chrono::milliseconds limit) {
  const Window root = DefaultRootWindow(display_);
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping_atom = XInternAtom(display_, "_NET_WM_PING", False);
  // The answer is sent to the root window for whoever watches its children.
  XSelectInput(display_, root, SubstructureNotifyMask);
  // Each ping carries its own number, so a late answer is not taken for the current one: if ping 4
  // timed out and its answer arrives during ping 5, the stamp 4 does not match and the event is
  // dropped.
  const long stamp = ++pings_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping_atom);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  const auto sent = std::chrono::steady_clock::now();
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
  const int fd = ConnectionNumber(display_);
  while (std::chrono::steady_clock::now() - sent < limit) {
    // Events Xlib has already read no longer make the socket readable, so the queue is emptied
    // before polling. Whatever is not the answer is discarded, including map events that next_map
    // on this client would report.
    while (XPending(display_) > 0) {
      XEvent answer;
      XNextEvent(display_, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          static_cast<Atom>(answer.xclient.data.l[0]) == ping_atom && answer.xclient.data.l[1] == stamp) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      }
    }
    pollfd wake{fd, POLLIN, 0};
    // The short timeout makes the loop look at the deadline about every 10 ms even when nothing
    // arrives.
    poll(&wake, 1, 10);
  }
  return std::nullopt;
}

// Call this before the action that opens a window; next_map sees nothing unless the root's events
// were selected, and calling it afterwards could discard the very event wanted.
void XClient::watch_for_maps() {
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, True);  // drop what happened before
}

std::optional<Window> XClient::next_map(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int fd = ConnectionNumber(display_);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // Returns at the first map of a direct child of the root; later events stay queued, so
      // repeated calls yield windows in the order they were mapped.
      if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_)) return event.xmap.window;
    }
    pollfd wake{fd, POLLIN, 0};
    poll(&wake, 1, 10);
  }
  return std::nullopt;
}

}  // namespace kelvo::e2e
