/*
 * Plays the panel's side of the system tray protocol so that tests can watch a tray icon arrive
 * and leave. The constructor takes the tray selection and announces itself, so a host must exist
 * before an icon can dock. wait_for_dock then picks the dock request out of the event queue, moves
 * the icon into the socket window and remembers it in icon_. wait_for_undock polls the state of
 * that remembered window instead of reading events.
 */
#include "tray_host.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <stdexcept>

#include "wait_until.hpp"

namespace kelvo::e2e {
namespace {

// Dock requests carry this opcode in data.l[1] of the client message.
constexpr long system_tray_request_dock = 0;
constexpr long xembed_embedded_notify = 0;

}  // namespace

TrayHost::TrayHost() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
  const Window root = DefaultRootWindow(display_);
  // This window is never mapped; it exists to own the selection and to be the address for dock
  // requests.
  manager_ = XCreateSimpleWindow(display_, root, -1, -1, 1, 1, 0, 0, 0);
  XSetWindowAttributes attributes{};
  // A window manager leaves override-redirect windows alone, so the socket gets no frame and stays
  // at the fixed coordinates.
  attributes.override_redirect = True;
  socket_ = XCreateWindow(display_, root, x, y, icon_size, icon_size, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &attributes);
  XMapWindow(display_, socket_);
  // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so the
  // value must not be a 32-bit integer.
  long horizontal = 0;
  XChangeProperty(display_, manager_, XInternAtom(display_, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);

  const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
  XSetSelectionOwner(display_, selection, manager_, CurrentTime);
  // Setting the owner reports no result, so asking for it again is the way to learn whether the
  // claim took effect.
  if (XGetSelectionOwner(display_, selection) != manager_) throw std::runtime_error("another tray host runs");
  // Tell waiting icons that a host is there.
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = XInternAtom(display_, "MANAGER", False);
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(manager_);
  XSendEvent(display_, root, False, StructureNotifyMask, &announce);
  // Waits until the server has processed the announcement, so the host is in place when the
  // constructor returns.
  XSync(display_, False);
}

TrayHost::~TrayHost() {
  XDestroyWindow(display_, socket_);
  XDestroyWindow(display_, manager_);
  XCloseDisplay(display_);
}

// Events that the predicate turns down are dropped. The queue is emptied before poll because Xlib
// may already have read events from the socket, which poll would not see; the 10 ms timeout keeps
// the deadline checked while nothing arrives.
template <class Predicate>
bool TrayHost::wait_for_event(std::chrono::milliseconds limit, Predicate&& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (done(event)) return true;
    }
    pollfd wake{ConnectionNumber(display_), POLLIN, 0};
    poll(&wake, 1, 10);
  }
  return false;
}

std::optional<Window> TrayHost::wait_for_dock(std::chrono::milliseconds limit) {
  const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
  const bool docked = wait_for_event(limit, [&](const XEvent& event) {
    if (event.type != ClientMessage || event.xclient.message_type != opcode ||
        event.xclient.data.l[1] != system_tray_request_dock) {
      return false;
    }
    // In a dock request data.l[2] holds the id of the icon's window.
    icon_ = static_cast<Window>(event.xclient.data.l[2]);
    return true;
  });
  if (!docked) return std::nullopt;
  XReparentWindow(display_, icon_, socket_, 0, 0);
  XResizeWindow(display_, icon_, icon_size, icon_size);
  XMapRaised(display_, icon_);
  XRaiseWindow(display_, socket_);  // above the program's window, which opened later
  XEvent embedded{};
  embedded.xclient.type = ClientMessage;
  embedded.xclient.window = icon_;
  embedded.xclient.message_type = XInternAtom(display_, "_XEMBED", False);
  embedded.xclient.format = 32;
  embedded.xclient.data.l[0] = CurrentTime;
  embedded.xclient.data.l[1] = xembed_embedded_notify;
  embedded.xclient.data.l[3] = static_cast<long>(socket_);
  XSendEvent(display_, icon_, False, NoEventMask, &embedded);
  XSync(display_, False);
  // The limit starts anew here, so with 90 s for the request and 90 s for the embedding the whole
  // call can take about 180 s.
  if (!test::wait_until([&] { return docked_and_viewable(); }, limit, std::chrono::milliseconds(20))) {
    return std::nullopt;
  }
  return icon_;
}

bool TrayHost::docked_and_viewable() {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  XSync(display_, False);
  // A vanished icon makes this query return 0, provided that an X error handler which does not end
  // the process is installed, as VirtualDisplay does.
  if (!XQueryTree(display_, icon_, &root, &parent, &children, &count)) return false;  // destroyed
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes;
  // IsViewable also requires every ancestor to be mapped, so the socket itself must be showing.
  return parent == socket_ && XGetWindowAttributes(display_, icon_, &attributes) &&
         attributes.map_state == IsViewable;
}

// Meant for use after wait_for_dock returned a window, since the check is about the icon
// remembered there.
bool TrayHost::wait_for_undock(std::chrono::milliseconds limit) {
  return test::wait_until([&] { return !docked_and_viewable(); }, limit, std::chrono::milliseconds(20));
}

}  // namespace kelvo::e2e
