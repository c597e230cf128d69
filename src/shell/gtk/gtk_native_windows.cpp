/*
 * Reads monitors, the pointer and window state from GDK and GTK, and carries out requests to
 * maximize, raise, theme and inspect a window. GTK 3 measures in logical pixels, so positions and
 * sizes are multiplied by an integer scale factor before they leave as physical pixels. Window
 * state is read from the toolkit on each call; the record adds what GTK is not asked for, such as
 * whether the window may be maximized. The theme object is shared by the windows, and callers
 * reach the class through the factory at the end.
 */
#include "shell/gtk/gtk_native_windows.hpp"

#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_window.hpp"
#include "shell/window_backend.hpp"

namespace kelvo::shell {
namespace {

// The sign is kept: a window pushed past the left edge to -10 at scale 2 is at -20.
std::int32_t physical(int logical, int scale) { return logical * scale; }
// Clamped before the cast, since a length of -1 would otherwise wrap to 4294967295.
std::uint32_t physical_length(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical * scale)); }

ScreenRect physical_rect(const GdkRectangle& logical, int scale) {
  return {{physical(logical.x, scale), physical(logical.y, scale)},
          {physical_length(logical.width, scale), physical_length(logical.height, scale)}};
}

class GtkNativeWindows final : public WindowBackend<GtkWindowRecord> {
 public:
  GtkNativeWindows(const EventLoop& loop, GtkTheme& theme) : WindowBackend(loop), theme_(theme) {}

  std::vector<Monitor> monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle area{}, work_area{};
      gdk_monitor_get_geometry(monitor, &area);
      gdk_monitor_get_workarea(monitor, &work_area);
      // GDK owns this string and may return null; the list takes its own copy.
      const char* model = gdk_monitor_get_model(monitor);
      monitors.push_back({model != nullptr ? std::optional<std::string>(model) : std::nullopt,
                          physical_rect(area, scale), physical_rect(work_area, scale),
                          static_cast<double>(scale), gdk_monitor_is_primary(monitor) != FALSE});
    }
    // GDK may name no primary monitor, as under Wayland, so this needs the complete list.
    ensure_one_primary(monitors);
    return monitors;
  }

  ScreenPoint cursor_position() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The scale is that of the monitor under the pointer: 300 on a monitor of scale 2 becomes 600.
    // With no monitor found, the logical position is returned unchanged.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return {physical(x, scale), physical(y, scale)};
  }

 protected:
  WindowState state_of(const GtkWindowRecord& native) override {
    GtkWindow* window = native.window;
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    WindowState state;
    const gchar* title = gtk_window_get_title(window);
    state.title = title != nullptr ? title : "";
    state.scale_factor = scale;
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    state.inner_size = {physical_length(width, scale), physical_length(height, scale)};
    // Stands only until the frame can be read below.
    state.outer_size = state.inner_size;
    // Stays empty for a window without a GdkWindow, which then counts as neither fullscreen,
    // minimized nor maximized.
    GdkWindowState flags{};
    // Null until the widget is realized; both positions then keep their defaults.
    if (GdkWindow* gdk = gtk_widget_get_window(widget); gdk != nullptr) {
      int x = 0, y = 0;
      gdk_window_get_origin(gdk, &x, &y);
      state.inner_position = {physical(x, scale), physical(y, scale)};
      GdkRectangle frame{};
      // Unlike the origin above, the frame takes in the title bar and borders the window manager
      // draws.
      gdk_window_get_frame_extents(gdk, &frame);
      const ScreenRect outer = physical_rect(frame, scale);
      state.outer_position = outer.position;
      state.outer_size = outer.size;
      flags = gdk_window_get_state(gdk);
    }
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.focused = gtk_window_is_active(window) != FALSE;
    state.decorated = gtk_window_get_decorated(window) != FALSE;
    state.resizable = gtk_window_get_resizable(window) != FALSE;
    // A window of fixed size is reported as not maximizable, whatever its record says;
    // maximize_or_restore applies the same two conditions.
    state.maximizable = state.resizable && native.maximizable;
    state.minimizable = native.minimizable;
    state.closable = gtk_window_get_deletable(window) != FALSE;
    // This is GTK's show or hide flag, so a minimized window still counts as visible.
    state.visible = gtk_widget_get_visible(widget) != FALSE;
    state.enabled = gtk_widget_get_sensitive(widget) != FALSE;
    // A window manager reports the state it gave; without one, what the window asked for stands.
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0 || native.always_on_top;
    return state;
  }

  // GTK shows one theme for the whole program: a window without a choice of its own shows the last one made.
  Theme unchosen_theme() override { return theme_.chosen().value_or(theme_.system()); }

  void show_theme(GtkWindowRecord&, std::optional<Theme> chosen) override { theme_.choose(chosen); }

  void maximize_or_restore(const GtkWindowRecord& native) override {
    GtkWindow* window = native.window;
    // Checked ahead of both directions, so such a window is not restored here either.
    if (!gtk_window_get_resizable(window) || !native.maximizable) return;
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  }

  void restore_and_raise(const GtkWindowRecord& native) override {
    gtk_window_deiconify(native.window);
    gtk_window_present(native.window);
  }

  ScreenRect bounds_of_webview(const GtkWindowRecord& native) override {
    GtkWidget* webview = GTK_WIDGET(native.webview);
    const int scale = gtk_widget_get_scale_factor(webview);
    int x = 0, y = 0;
    // Maps the view's top left corner into the window, not the screen: a view 30 logical pixels
    // down at scale 2 gets y = 60.
    gtk_widget_translate_coordinates(webview, GTK_WIDGET(native.window), 0, 0, &x, &y);
    return ScreenRect{{physical(x, scale), physical(y, scale)},
                      {physical_length(gtk_widget_get_allocated_width(webview), scale),
                       physical_length(gtk_widget_get_allocated_height(webview), scale)}};
  }

  Result<void> open_or_close_devtools(std::string_view, const GtkWindowRecord& native) override {
    WebKitWebView* webview = native.webview;
    // The tools are off until the page first asks for them.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(webview), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(webview);
    // The inspector has a web view only while it is open, which makes this call a toggle.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return {};
  }

 private:
  GtkTheme& theme_;
};

}  // namespace

// The theme is held by reference and must outlive the returned object.
std::unique_ptr<NativeWindows> make_gtk_native_windows(const EventLoop& loop, GtkTheme& theme) {
  return std::make_unique<GtkNativeWindows>(loop, theme);
}

}  // namespace kelvo::shell
