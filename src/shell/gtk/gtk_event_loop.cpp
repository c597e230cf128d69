/*
 * Runs the shell on GTK's main loop: it creates windows with their web views, queues tasks,
 * delivers messages to pages and takes everything down at the end. Work enters as GLib sources or
 * signal handlers, which carry a raw loop pointer beside a lifetime watch and do nothing once the
 * loop has gone. Tasks and window events then run through guarded. When the loop quits, run_impl
 * destroys the remaining windows, drains what is pending and clears profiles, in that order.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/gtk_native_ui.hpp"
#include "shell/gtk/gtk_native_windows.hpp"
#include "shell/gtk/gtk_theme.hpp"
#include "shell/gtk/gtk_webview.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/native_event_loop.hpp"
#include "util/lifetime.hpp"

namespace kelvo::shell {
namespace {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

class GtkEventLoop final : public EventLoop {
 public:
  static Result<std::unique_ptr<EventLoop>> create() {
    // gtk_init_check reports a missing display, where gtk_init would end the process, so the
    // caller gets an error to show.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
      const char* display = std::getenv("DISPLAY");
      return fail(std::string("failed to initialise GTK: cannot open display ") + (display ? display : ""));
    }
    // The constructor is private, so make_unique could not reach it.
    return std::unique_ptr<EventLoop>(new GtkEventLoop());
  }

  // Ends the watches before the members are destroyed. Sources still queued in the default context
  // hold a pointer to this object and may fire later; they then see that it has gone.
  ~GtkEventLoop() override { alive_.end(); }

  void post(std::function<void()> task) override {
    // GLib owns this block from here on: the destroy notification deletes it both after the task
    // has run and when the source is dropped without running.
    auto* posted = new Posted{this, alive_.watch(), std::move(task)};
    // G_PRIORITY_DEFAULT puts tasks level with ordinary events; the usual idle priority would
    // leave them waiting behind redraws.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Posted*>(data);
          if (p->alive) p->loop->guarded(p->task);
          return G_SOURCE_REMOVE;
        },
        posted, [](gpointer data) { delete static_cast<Posted*>(data); });
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto* posted = new Posted{this, alive_.watch(), std::move(task)};
    // guint is unsigned, so a delay of -5 ms would wrap to a huge one; the max turns it into 0.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Posted*>(data);
          if (p->alive) p->loop->guarded(p->task);
          return G_SOURCE_REMOVE;
        },
        posted, [](gpointer data) { delete static_cast<Posted*>(data); });
  }

  Result<std::unique_ptr<NativeWindow>> create_native_window(const config::WindowConfig& entry,
                                                             WebviewSetup setup) override {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Must come before setup is moved into the shared pointer below, as it still reads setup.icon.
    apply_settings(window, entry, setup.icon);

    // The web view fills the window's client area and follows its size.
    auto native = std::make_unique<GtkWindowRecord>();
    native->window = window;
    native->maximizable = entry.maximizable;
    native->minimizable = entry.minimizable;
    native->always_on_top = entry.always_on_top;
    native->setup = std::make_shared<const WebviewSetup>(std::move(setup));
    // These callbacks outlive this call, so the label is copied out of entry, which is only a
    // reference. They capture the loop itself without a watch.
    native->webview = create_gtk_webview(
        entry, native->setup,
        {.guard = [this](const std::function<void()>& handler) { guarded(handler); },
         .documents_replaced = [this, label = entry.label] { notify_documents_replaced(label); },
         .post = [this](std::function<void()> task) { post(std::move(task)); },
         .post_after = [this](std::chrono::milliseconds delay,
                              std::function<void()> task) { post_after(delay, std::move(task)); },
         // The window's accelerator group takes its menu's shortcuts before the web view sees the key.
         .key_pressed = {}});
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(native->webview));

    // Deleted by the closure's notification when the handler is disconnected, not by the handler,
    // so the label stays valid throughout window_destroyed.
    auto* closed = new Closed{this, alive_.watch(), entry.label};
    g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                            auto* c = static_cast<Closed*>(data);
                            if (c->alive) c->loop->guarded([c] { c->loop->window_destroyed(c->label); });
                          }),
                          closed, [](gpointer data, GClosure*) { delete static_cast<Closed*>(data); },
                          GConnectFlags{});
    // Developer tools docked in the window go first: WebKit may crash tearing down a page its inspector
    // still holds (paused in the debugger, say).
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer webview) -> gboolean {
                       webkit_web_inspector_close(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(webview)));
                       // FALSE lets GTK go on with its default handling, which destroys the window
                       // and so reaches the "destroy" handler above.
                       return FALSE;
                     }),
                     native->webview);
    return std::unique_ptr<NativeWindow>(std::move(native));
  }

  void show_native_window(NativeWindow& native, const config::WindowConfig& entry) override {
    GtkWindow* window = static_cast<GtkWindowRecord&>(native).window;
    if (entry.visible) gtk_widget_show_all(GTK_WIDGET(window));
    // Focus is asked for only on a visible window, since presenting a hidden one would show it.
    if (entry.visible && entry.focus) gtk_window_present(window);
  }

 protected:
  void run_impl(std::function<void()> on_ready) override {
    // Queued rather than called, so that it runs inside the loop: a quit requested before
    // g_main_loop_run starts would be lost.
    post(std::move(on_ready));
    g_main_loop_run(loop_.get());
    for (auto& [label, record] : take_windows_for_teardown()) {
      auto& native = static_cast<GtkWindowRecord&>(*record);
      // gtk_widget_destroy sends no "delete-event", so the inspector has to be closed here as
      // well.
      webkit_web_inspector_close(webkit_web_view_get_inspector(native.webview));
      gtk_widget_destroy(GTK_WIDGET(native.window));
    }
    // Runs whatever the teardown has made ready, without blocking, and stops at the first pass
    // that finds nothing to do.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    clear_profiles_before_exit(std::chrono::seconds(5));
  }

  void quit_impl() override { g_main_loop_quit(loop_.get()); }

 public:
  // WebKitGTK posts nothing to a page but script, which runs in whatever document is shown: the channel
  // hub has checked, on this thread, that it is still the one the message is for.
  void post_to_document(std::string_view webview_label, const std::string&, const std::string& message) override {
    const auto* native = windows().find<GtkWindowRecord>(webview_label);
    if (native == nullptr) return;  // the page is gone; nothing waits for this
    // Dumping the message as a JSON string makes it a quoted script literal, so detail reaches the
    // page as text: {"a":1} is sent as "{\"a\":1}". Bytes that are not valid UTF-8 are replaced,
    // where the default handler would throw.
    const std::string script = "document.dispatchEvent(new CustomEvent(\"__kelvo_reply\", {detail: " +
                               nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}))";
    // No callback is given, so the script's result and any error it raises are dropped.
    webkit_web_view_evaluate_javascript(native->webview, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  NativeUi* native_ui() override { return ui_.get(); }
  NativeWindows* native_windows() override { return native_windows_.get(); }

 private:
  struct Posted {
    GtkEventLoop* loop;
    Lifetime::Watch alive;
    std::function<void()> task;
  };
  struct Closed {
    GtkEventLoop* loop;
    Lifetime::Watch alive;
    std::string label;
  };

  // Members are built in the order of their declaration, not of this list. theme_ has to stand
  // before native_windows_, which is made from it, and alive_ before anything that may post.
  GtkEventLoop()
      : loop_(g_main_loop_new(nullptr, FALSE)),
        theme_([this](Theme theme) { guarded([this, theme] { notify_theme_changed(theme); }); }),
        ui_(make_gtk_native_ui(*this)),
        native_windows_(make_gtk_native_windows(*this, theme_)) {}

  static void apply_settings(GtkWindow* window, const config::WindowConfig& entry,
                             const config::Icon& default_icon) {
    gtk_window_set_title(window, entry.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(entry.width), static_cast<int>(entry.height));
    gtk_window_set_resizable(window, entry.resizable);
    gtk_window_set_decorated(window, entry.decorations);
    gtk_window_set_deletable(window, entry.closable);
    gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
    gtk_window_set_keep_above(window, entry.always_on_top);
    gtk_window_set_keep_below(window, entry.always_on_bottom);
    gtk_window_set_accept_focus(window, entry.focusable);
    gtk_window_set_focus_on_map(window, entry.focus);
    if (entry.visible_on_all_workspaces) gtk_window_stick(window);

    // The hints tell GTK which fields to read; a limit left at 0 without its flag has no effect.
    GdkGeometry limits{};
    int hints = 0;
    if (entry.min_width || entry.min_height) {
      limits.min_width = static_cast<int>(entry.min_width.value_or(0));
      limits.min_height = static_cast<int>(entry.min_height.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (entry.max_width || entry.max_height) {
      // A side without a maximum gets the largest short, in effect no limit: a max_width of 800
      // alone gives 800 × 32767. For the minimum, 0 does the same.
      limits.max_width = static_cast<int>(entry.max_width.value_or(G_MAXSHORT));
      limits.max_height = static_cast<int>(entry.max_height.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &limits, static_cast<GdkWindowHints>(hints));

    // Centring wins over a position, and a position counts only when both coordinates are given.
    if (entry.center) {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (entry.x && entry.y) {
      gtk_window_move(window, static_cast<int>(*entry.x), static_cast<int>(*entry.y));
    }
    if (entry.maximized) gtk_window_maximize(window);
    if (entry.fullscreen) gtk_window_fullscreen(window);

    // The window has no icon of its own: it shows the program's default icon, handed to the native window
    // as it is realised (GtkWindow's own icon path consults the icon theme first, which slows start-up).
    auto* icon = new config::Icon(default_icon);
    // The widget has its GdkWindow once realised, which may be long after this call; hence the
    // handler's own copy of the icon, deleted along with the closure.
    g_signal_connect_data(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                            set_native_icon(widget, *static_cast<const config::Icon*>(data));
                          }),
                          icon, [](gpointer data, GClosure*) { delete static_cast<config::Icon*>(data); },
                          GConnectFlags{});
  }

  static void set_native_icon(GtkWidget* widget, const config::Icon& icon) {
    // The bytes borrow the icon's pixels without copying, so the icon must outlive the pixbuf made
    // from them.
    const GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    GObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    // A one-element list on the stack: the call reads it and there is nothing to free.
    GList list{pixbuf.get(), nullptr, nullptr};
    gdk_window_set_icon_list(gtk_widget_get_window(widget), &list);
  }

  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  Lifetime alive_;
  GtkTheme theme_;
  std::unique_ptr<NativeUi> ui_;  // after the windows, so it goes before the windows its menus refer to
  std::unique_ptr<NativeWindows> native_windows_;
};

}  // namespace

Result<std::unique_ptr<EventLoop>> make_native_event_loop() { return GtkEventLoop::create(); }

}  // namespace kelvo::shell
