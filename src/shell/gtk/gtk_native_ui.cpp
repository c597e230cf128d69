#include "shell/gtk/gtk_native_ui.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "shell/gtk/gtk_image.hpp"
#include "shell/gtk/gtk_menu_builder.hpp"
#include "shell/gtk/gtk_tray.hpp"

namespace kelvo::shell {
namespace {

void destroy_when_idle(GtkWidget* widget) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      widget, nullptr);
}

class GtkNativeUi final : public NativeUi {
 public:
  explicit GtkNativeUi(EventLoop& loop) : loop_(loop) {}
  ~GtkNativeUi() override { *alive_ = false; }
  GtkNativeUi(const GtkNativeUi&) = delete;
  GtkNativeUi& operator=(const GtkNativeUi&) = delete;

  Result<ImageData> decode_image(std::span<const std::uint8_t> bytes) override { return decode_with_pixbuf(bytes); }

  void set_menu_activation(MenuActivation activation) override {
    activation_ = std::make_shared<MenuActivation>(std::move(activation));
  }

  Result<void> set_window_menu(std::string_view window_label, std::shared_ptr<MenuNode> menu) override {
    const auto handles = loop_.native_handles(window_label);
    if (handles.window == nullptr) return fail("there is no window labelled `" + std::string(window_label) + "`");
    auto& bar = bars_[std::string(window_label)];
    if (bar.window != handles.window) bar = MenuBar{.window = static_cast<GtkWindow*>(handles.window), .menu = nullptr};
    bar.menu = std::move(menu);
    install(window_label, bar, GTK_WIDGET(handles.webview));
    return {};
  }

  Result<void> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window_label,
                          std::optional<ClientPoint> at) override {
    const auto handles = loop_.native_handles(window_label);
    if (handles.window == nullptr) return fail("there is no window labelled `" + std::string(window_label) + "`");
    GtkWidget* anchor = GTK_WIDGET(handles.webview);
    GtkWidget* popup = build_gtk_menu(*menu, GtkMenuShape::Popup, nullptr, activation_for(std::string(window_label)));
    gtk_menu_attach_to_widget(GTK_MENU(popup), anchor, nullptr);
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       destroy_when_idle(GTK_WIDGET(shell));
                     }),
                     nullptr);
    gtk_widget_show_all(popup);
    if (at) {
      const GdkRectangle point{static_cast<int>(at->x), static_cast<int>(at->y), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(anchor), &point, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
    return {};
  }

  void menus_changed() override {
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    // Later, not now: the change may come from an item's own activation, inside the menu being remade.
    loop_.post([this, alive = alive_] {
      if (*alive) rebuild_bars();
    });
  }

  void perform(PredefinedItem item, std::string_view window_label) override {
    const auto handles = loop_.native_handles(window_label);
    if (handles.window == nullptr) return;
    auto* window = static_cast<GtkWindow*>(handles.window);
    auto* webview = static_cast<WebKitWebView*>(handles.webview);
    const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(webview, command); };
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    const auto state = native != nullptr ? gdk_window_get_state(native) : GdkWindowState{};
    switch (item) {
      case PredefinedItem::Copy:
        return edit(WEBKIT_EDITING_COMMAND_COPY);
      case PredefinedItem::Cut:
        return edit(WEBKIT_EDITING_COMMAND_CUT);
      case PredefinedItem::Paste:
        return edit(WEBKIT_EDITING_COMMAND_PASTE);
      case PredefinedItem::SelectAll:
        return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      case PredefinedItem::Undo:
        return edit(WEBKIT_EDITING_COMMAND_UNDO);
      case PredefinedItem::Redo:
        return edit(WEBKIT_EDITING_COMMAND_REDO);
      case PredefinedItem::Minimize:
        return gtk_window_iconify(window);
      case PredefinedItem::Maximize:
        return gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      case PredefinedItem::Fullscreen:
        return (state & GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      case PredefinedItem::CloseWindow:
        return gtk_window_close(window);
      case PredefinedItem::About:
        return gtk_show_about_dialog(window, "program-name", gtk_window_get_title(window), nullptr);
      default:
        return;  // the others have no job on this platform (Quit is the shell's own)
    }
  }

  Result<std::unique_ptr<NativeTray>> create_tray(const ImageData& icon, TrayEventHandler on_event) override {
    return make_gtk_tray(icon, std::move(on_event), activation_for(""));
  }

 private:
  // A window's menu bar. The web view and the bar share a vertical box that replaced the web view as the
  // window's child.
  struct MenuBar {
    GtkWindow* window = nullptr;
    std::shared_ptr<MenuNode> menu;
    GtkWidget* box = nullptr;
    GtkWidget* widget = nullptr;
    GtkAccelGroup* accelerators = nullptr;
  };

  GtkMenuActivated activation_for(std::string window_label) {
    return [this, alive = alive_, window_label = std::move(window_label)](const std::shared_ptr<MenuNode>& item) {
      if (*alive && activation_ && *activation_) (*activation_)(item, window_label);
    };
  }

  void install(std::string_view window_label, MenuBar& bar, GtkWidget* webview) {
    if (bar.box == nullptr) {
      bar.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      g_object_ref(webview);
      gtk_container_remove(GTK_CONTAINER(bar.window), webview);
      gtk_box_pack_end(GTK_BOX(bar.box), webview, TRUE, TRUE, 0);
      g_object_unref(webview);
      gtk_container_add(GTK_CONTAINER(bar.window), bar.box);
      gtk_widget_show(bar.box);
    }
    if (bar.widget != nullptr) gtk_widget_destroy(bar.widget);
    if (bar.accelerators != nullptr) {
      gtk_window_remove_accel_group(bar.window, bar.accelerators);
      g_object_unref(bar.accelerators);
    }
    bar.accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(bar.window, bar.accelerators);
    bar.widget = build_gtk_menu(*bar.menu, GtkMenuShape::Bar, bar.accelerators, activation_for(std::string(window_label)));
    gtk_box_pack_start(GTK_BOX(bar.box), bar.widget, FALSE, FALSE, 0);
    gtk_widget_show_all(bar.widget);
  }

  void rebuild_bars() {
    rebuild_pending_ = false;
    for (auto it = bars_.begin(); it != bars_.end();) {
      const auto handles = loop_.native_handles(it->first);
      if (handles.window != it->second.window) {
        // The window is gone, and the bar with it.
        if (it->second.accelerators != nullptr) g_object_unref(it->second.accelerators);
        it = bars_.erase(it);
        continue;
      }
      install(it->first, it->second, GTK_WIDGET(handles.webview));
      ++it;
    }
  }

  EventLoop& loop_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<MenuActivation> activation_;
  std::map<std::string, MenuBar, std::less<>> bars_;
  bool rebuild_pending_ = false;
};

}  // namespace

std::unique_ptr<NativeUi> make_gtk_native_ui(EventLoop& loop) { return std::make_unique<GtkNativeUi>(loop); }

}  // namespace kelvo::shell
