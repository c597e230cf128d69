/*
 * Provides menus, notices, the tray and image decoding on GTK. Popups, menu bars and the tray all
 * report a chosen item through the callback from activation_for, which passes it to the one
 * activation handler together with a window label. Predefined items act directly on the window or
 * its web view. What a bar needs between redraws is kept in the window's record, so a redraw can
 * replace the old bar and its shortcuts.
 */
#include "shell/gtk/gtk_native_ui.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gtk_image.hpp"
#include "shell/gtk/gtk_menu_builder.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/menu_backend.hpp"
#include "util/lifetime.hpp"

namespace kelvo::shell {
namespace {

// For a menu that has just reported "deactivate". GTK sends that signal before it activates the
// chosen item, so destroying the menu at once would lose the choice; the low priority leaves that
// work to finish first.
void destroy_when_idle(GtkWidget* widget) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      widget, nullptr);
}

class GtkNativeUi final : public MenuBackend<GtkWindowRecord> {
 public:
  explicit GtkNativeUi(EventLoop& loop) : MenuBackend(loop) {}
  ~GtkNativeUi() override { alive_.end(); }
  GtkNativeUi(const GtkNativeUi&) = delete;
  GtkNativeUi& operator=(const GtkNativeUi&) = delete;

  Result<ImageData> decode_image(std::span<const std::uint8_t> bytes, const DecodeGate& gate) override {
    return decode_with_pixbuf(bytes, gate);
  }
  bool decodes_on_any_thread() const override { return true; }

  void set_menu_activation(MenuActivation activation) override {
    // Built menus look the handler up when an item is chosen, so a new one applies to them as
    // well.
    activation_ = std::make_shared<MenuActivation>(std::move(activation));
  }

  // Not modal: the window under it keeps working; it goes with the window or when dismissed.
  void show_notice(std::string_view window_label, const std::string& title, const std::string& text) override {
    const auto* record = loop().windows().find<GtkWindowRecord>(window_label);
    // With no window of that label the notice has no parent: it still appears, and goes when
    // dismissed.
    GtkWindow* parent = record != nullptr ? record->window : nullptr;
    // The title is passed through "%s" because this argument is a printf format; a percent sign in
    // it would otherwise be read as a directive.
    GtkWidget* notice = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(notice), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(notice), title.c_str());
    // "response" comes from the OK button and also from closing the dialog, so one handler covers
    // both.
    g_signal_connect(notice, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
                       gtk_widget_destroy(GTK_WIDGET(dialog));
                     }),
                     nullptr);
    gtk_widget_show(notice);
  }

  Result<std::unique_ptr<NativeTray>> create_tray(const ImageData& icon, TrayEventHandler on_event) override {
    return make_gtk_tray(icon, std::move(on_event), activation_for(""));
  }

 protected:
  void draw_popup(const MenuNode& menu, std::string_view window_label, GtkWindowRecord& native,
                  std::optional<ClientPoint> at) override {
    GtkWidget* anchor = GTK_WIDGET(native.webview);
    GtkWidget* popup = build_gtk_menu(menu, GtkMenuShape::Popup, nullptr, activation_for(std::string(window_label)));
    gtk_menu_attach_to_widget(GTK_MENU(popup), anchor, nullptr);
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       destroy_when_idle(GTK_WIDGET(shell));
                     }),
                     nullptr);
    gtk_widget_show_all(popup);
    if (at) {
      // A 1 × 1 rectangle in the web view's coordinates. The two north-west gravities put the
      // menu's top left corner on it: for (40, 25) the menu opens right and down from there.
      const GdkRectangle point{static_cast<int>(at->x), static_cast<int>(at->y), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(anchor), &point, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
  }

  void perform_on(PredefinedItem item, GtkWindowRecord& record) override {
    GtkWindow* window = record.window;
    WebKitWebView* webview = record.webview;
    const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(webview, command); };
    // Null until the window is realised; the state then counts as empty, so Fullscreen enters full
    // screen rather than leaving it.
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
        // Goes by way of "delete-event", as the title bar's button does, so the handlers connected
        // to that signal run before the window is destroyed.
        return gtk_window_close(window);
      case PredefinedItem::About:
        // The null ends the variable list of property names and values; GTK would read on past the
        // arguments without it.
        return gtk_show_about_dialog(window, "program-name", gtk_window_get_title(window), nullptr);
      default:
        return;  // the others have no job on this platform (Quit is the shell's own)
    }
  }

  // Shows the window's menu bar, made anew: the first one moves the web view into a box beside the bar.
  void draw_menu_bar(std::string_view window_label, GtkWindowRecord& native) override {
    GtkWidget* webview = GTK_WIDGET(native.webview);
    // Done once per window. Later calls find the box in place and replace the bar alone, leaving
    // the web view where it is.
    if (native.bar_box == nullptr) {
      native.bar_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      const GObjectPtr<GtkWidget> kept(GTK_WIDGET(g_object_ref(webview)));  // alive while it has no parent
      gtk_container_remove(GTK_CONTAINER(native.window), webview);
      // Packed from the end and set to expand, so the web view takes the space the bar leaves, and
      // a bar packed from the start lands above it however often it is replaced.
      gtk_box_pack_end(GTK_BOX(native.bar_box), webview, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(native.window), native.bar_box);
      gtk_widget_show(native.bar_box);
    }
    if (native.bar != nullptr) gtk_widget_destroy(native.bar);
    // The old group has to leave the window before reset drops it; left attached, it would keep
    // the old bar's shortcuts working beside the new ones.
    if (native.bar_accelerators) gtk_window_remove_accel_group(native.window, native.bar_accelerators.get());
    native.bar_accelerators.reset(gtk_accel_group_new());
    gtk_window_add_accel_group(native.window, native.bar_accelerators.get());
    native.bar = build_gtk_menu(*native.menu_bar, GtkMenuShape::Bar, native.bar_accelerators.get(),
                                activation_for(std::string(window_label)));
    gtk_box_pack_start(GTK_BOX(native.bar_box), native.bar, FALSE, FALSE, 0);
    gtk_widget_show_all(native.bar);
  }

 private:
  // The returned callback may outlive this object inside a menu, so it tests the watch before
  // touching any member. It owns its copy of the label, and does nothing while no handler is set.
  GtkMenuActivated activation_for(std::string window_label) {
    return [this, alive = alive_.watch(), window_label = std::move(window_label)](const std::shared_ptr<MenuNode>& item) {
      if (alive && activation_ && *activation_) (*activation_)(item, window_label);
    };
  }

  Lifetime alive_;
  std::shared_ptr<MenuActivation> activation_;
};

}  // namespace

std::unique_ptr<NativeUi> make_gtk_native_ui(EventLoop& loop) { return std::make_unique<GtkNativeUi>(loop); }

}  // namespace kelvo::shell
