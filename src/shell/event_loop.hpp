#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/theme.hpp"
#include "shell/window_registry.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

class NativeUi;
class NativeWindows;

// What the engine records about the document a page message came from. Page scripts choose none of it:
// with GTK it is read in a script world of the shell's own, on Windows the runtime reports it.
struct CallingDocument {
  std::string url;     // the document's address
  std::string origin;  // its security origin, serialised; "null" when opaque (a sandboxed frame, say)
  std::string id;      // fresh and unguessable for each document; empty where the engine gives none
  bool main_frame = true;  // false for a document in a frame inside the page
  // The security origins of the documents around it, innermost first ("null" for an opaque one); empty for
  // the main frame's document.
  std::vector<std::string> ancestor_origins = {};
};

// A message from a page's bridge: the calling document, the message, and how to hand the answer back to
// that document (UI thread only).
using PageMessageHandler = std::function<void(const CallingDocument& document, const std::string& message,
                                              std::function<void(std::string)> deliver)>;

// Everything a window's web view is created with.
struct WebviewSetup {
  config::Icon icon;  // the window's icon
  std::string url;    // where the web view navigates first
  std::optional<std::filesystem::path> data_folder;
  bool profile_in_memory = false;  // nothing of the profile reaches the disk (data_folder is then none)
  std::string browser_arguments;
  std::string page_script;  // runs in the page's own world before any of its scripts, in every document
  PageMessageHandler on_message;
  // Whether a document at this address is one of the shell's own pages (as the gate classes its calls).
  std::function<bool(std::string_view address)> is_local_address;
  // Whether the window may load a document (in its main frame or in a frame) from this address.
  std::function<bool(std::string_view address)> may_load;
  // Whether the engine's stored data of a site is the app's own, kept from one run to the next.
  std::function<bool(std::string_view site)> keeps_site_data;
  const EmbeddedAssets* assets = nullptr;  // served under the internal origin
};

// The UI thread's loop. Backends implement the *_impl and *_native_window hooks; the rules (exit codes, what
// happens to an exception escaping a handler, the windows by label and the end after the last one) live here.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until an exit; on_ready runs once the loop is running. Returns the exit code: 0 when the last
  // window closed, the requested code otherwise. An exception that escaped a handler is rethrown here,
  // after the loop and its windows are torn down.
  int run(std::function<void()> on_ready);

  // Ends the loop with `code`. False when the loop is not running (never started or already ended).
  bool request_exit(int code);
  // An exit with `code` was asked for and waits (for the pages' exit listeners): the loop ends with this
  // code however it then ends, the last window closing meanwhile included. The first code asked for stands.
  void reserve_exit_code(int code);
  [[nodiscard]] bool running() const { return running_; }

  // What a backend reports to the application besides page messages (UI thread).
  struct Observer {
    std::function<void(std::string_view window_label)> window_destroyed;  // the window and its web view are gone
    std::function<void(Theme theme)> theme_changed;                       // the system's light or dark setting
    // The web view's main frame holds a new document (a navigation or reload was committed, or the page's
    // process ended): whatever its documents held is theirs no longer.
    std::function<void(std::string_view webview_label)> documents_replaced;
    // The system ends the session: asks for the exit, which then goes on in a loop of the backend's own;
    // once it has ended and the windows are gone, the end is finished with the loop's code (the process
    // may be ended right after the backend returns).
    std::function<void()> session_ending;
    std::function<void(int code)> session_ended;
  };
  void set_observer(Observer observer) { observer_ = std::move(observer); }

  // Queues `task` to run on the UI thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the UI thread once `delay` has passed (UI thread only). Nothing runs after the loop has
  // gone; whoever hands in a task that refers to a shorter-lived object binds it to that object's Lifetime.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Creates a native window with its web view and shows it as configured (UI thread only); fails when a
  // window already has the label. Closing the last one ends the loop with 0.
  [[nodiscard]] Result<void> create_window(const config::WindowConfig& window, WebviewSetup setup);

  // The open windows, each with the backend's record of its toolkit objects (UI thread only).
  [[nodiscard]] const WindowRegistry& windows() const { return windows_; }

  // Hands `message` to the page bridge of the main document `document_id` of a web view, the way an
  // answer reaches it; nothing when the web view shows another document by now (UI thread only).
  virtual void post_to_document(std::string_view webview_label, const std::string& document_id,
                                const std::string& message) = 0;

  // A native modal loop (a popup menu's, a message box's) runs inside a handler that is still on the stack,
  // and the loop's events (navigations, page calls) run inside it. What goes with a replaced document is
  // hidden from the next at once, but destroyed only through post_outside_modal: the handler may still
  // use it when its modal loop returns (UI thread only; see ModalScope).
  void enter_modal() { ++modal_depth_; }
  void leave_modal();
  [[nodiscard]] bool inside_modal() const { return modal_depth_ > 0; }
  // Posts `task` now, or once the outermost modal loop has ended.
  void post_outside_modal(std::function<void()> task);

  // The toolkit's images, menus and tray icons; null in loops without a toolkit.
  [[nodiscard]] virtual NativeUi* native_ui() { return nullptr; }
  // The toolkit's window state, monitors and web view controls; null in loops without a toolkit.
  [[nodiscard]] virtual NativeWindows* native_windows() { return nullptr; }

 protected:
  EventLoop() = default;

  virtual void run_impl(std::function<void()> on_ready) = 0;
  virtual void quit_impl() = 0;
  // The backend's window with its web view, not shown yet: the loop records it under its label, then
  // shows it, so that what showing sets off (a first resize, say) finds it.
  [[nodiscard]] virtual Result<std::unique_ptr<NativeWindow>> create_native_window(const config::WindowConfig& window,
                                                                                  WebviewSetup setup) = 0;
  virtual void show_native_window(NativeWindow& window, const config::WindowConfig& entry) = 0;

  // Every handler a backend runs goes through here, so a C++ exception never unwinds through the
  // toolkit's C frames: it ends the loop instead and is rethrown by run().
  void guarded(const std::function<void()>& handler) noexcept;

  // Backends call this when the toolkit has destroyed a window of theirs: the loop forgets it, tells the
  // observer and, once the last window is gone, ends with 0 (not while the loop is tearing down).
  void window_destroyed(std::string_view window_label);
  // Every window, handed to the backend to destroy as its loop ends.
  [[nodiscard]] WindowRegistry::Records take_windows_for_teardown();

  // Backends call this when the system ends the session (UI thread): it returns once the end is finished,
  // exit handlers included.
  void session_ends();
  // How long the exit the session's end asked for may take, the pages' exit listeners included.
  static constexpr std::chrono::milliseconds session_end_limit{8000};
  // Runs the toolkit's messages until the loop's exit was asked for or `limit` has passed, then destroys
  // every window.
  virtual void pump_until_exit(std::chrono::milliseconds /*limit*/) {}

  // Backends report through these; each reaches the observer, if any.
  void notify_theme_changed(Theme theme) {
    if (observer_.theme_changed) observer_.theme_changed(theme);
  }
  void notify_documents_replaced(std::string_view webview_label) {
    if (observer_.documents_replaced) observer_.documents_replaced(webview_label);
  }

 private:
  std::atomic<bool> running_ = false;
  std::mutex mutex_;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::optional<int> reserved_exit_code_;
  std::exception_ptr failure_;
  Observer observer_;
  WindowRegistry windows_;
  bool tearing_down_ = false;
  int modal_depth_ = 0;
  std::vector<std::function<void()>> after_modal_;
};

}  // namespace kelvo::shell
