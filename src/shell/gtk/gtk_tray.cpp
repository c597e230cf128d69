/*
 * Shows a status icon, turns its mouse events into TrayEvents for the handler, and opens the
 * tray's menu on a right press or, if so set, a left one. Presses and releases share one path:
 * on_button finds the object and button reports the event first, then decides about the menu. The
 * menu is kept as a MenuNode tree, and popup builds GTK widgets from it for each opening.
 */
#include "shell/gtk/gtk_tray.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/gtk_image.hpp"

// GtkStatusIcon is deprecated without a replacement in GTK 3; it is still the way to reach an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kelvo::shell {
namespace {

class GtkTray final : public NativeTray {
 public:
  GtkTray(const ImageData& icon, NativeUi::TrayEventHandler on_event, GtkMenuActivated on_menu_item)
      : on_event_(std::move(on_event)), on_menu_item_(std::move(on_menu_item)) {
    auto pixbuf = pixbuf_from_image(icon);
    status_icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    g_signal_connect(status_icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
  }

  ~GtkTray() override {
    // Handlers go first, so nothing can call back into an object being destroyed. The icon is then
    // hidden while status_icon_ still holds it; the reference is dropped after this body.
    g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
    gtk_status_icon_set_visible(status_icon_.get(), FALSE);
  }

  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  void set_icon(const ImageData& icon) override {
    auto pixbuf = pixbuf_from_image(icon);
    gtk_status_icon_set_from_pixbuf(status_icon_.get(), pixbuf.get());
  }
  void set_tooltip(const std::string& text) override {
    // Null, unlike an empty string, states plainly that there is no tooltip.
    gtk_status_icon_set_tooltip_text(status_icon_.get(), text.empty() ? nullptr : text.c_str());
  }
  void set_title(const std::string& text) override { gtk_status_icon_set_title(status_icon_.get(), text.c_str()); }
  void set_visible(bool visible) override { gtk_status_icon_set_visible(status_icon_.get(), visible); }
  // Takes effect at the next opening, since the widgets are built then. Null leaves the tray
  // without a menu.
  void set_menu(std::shared_ptr<MenuNode> menu) override { menu_ = std::move(menu); }
  void set_show_menu_on_left_click(bool show) override { menu_on_left_click_ = show; }

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    static_cast<GtkTray*>(data)->button(event);
    return FALSE;
  }

  void button(GdkEventButton* event) {
    // GDK sends this in addition to the ordinary press, which has already been reported. A double
    // click likewise arrives as Click down, Click up, Click down, DoubleClick down, Click up.
    if (event->type == GDK_3BUTTON_PRESS) return;
    TrayEvent reported;
    reported.type = event->type == GDK_2BUTTON_PRESS ? TrayEvent::Type::DoubleClick : TrayEvent::Type::Click;
    reported.state = event->type == GDK_BUTTON_RELEASE ? TrayEvent::State::Up : TrayEvent::State::Down;
    reported.button = event->button == 3   ? TrayEvent::Button::Right
                      : event->button == 2 ? TrayEvent::Button::Middle
                                           : TrayEvent::Button::Left;
    reported.x = event->x_root;
    reported.y = event->y_root;
    GdkRectangle area{};
    // The geometry may be unknown; the event then goes out with its rectangle left at the default.
    if (gtk_status_icon_get_geometry(status_icon_.get(), nullptr, &area, nullptr)) {
      reported.rect = {area.x, area.y, area.width, area.height};
    }
    // Runs before the menu is looked at, so a set_menu made during this call decides what opens
    // below.
    on_event_(reported);

    // Only the plain press counts: the release and the extra double-click event would otherwise
    // open the menu a second time.
    const bool opens_menu = event->type == GDK_BUTTON_PRESS &&
                            (event->button == 3 || (event->button == 1 && menu_on_left_click_));
    if (opens_menu && menu_) popup(reinterpret_cast<GdkEvent*>(event));
  }

  void popup(GdkEvent* trigger) {
    GtkWidget* menu = build_gtk_menu(*menu_, GtkMenuShape::Popup, nullptr, on_menu_item_);
    // GTK deactivates a menu before it activates the item that was clicked. Destroying the widgets
    // right here would lose that activation, so it waits for an idle callback, after the click has
    // been handled.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       g_idle_add_full(
                           G_PRIORITY_DEFAULT_IDLE,
                           [](gpointer widget) {
                             gtk_widget_destroy(GTK_WIDGET(widget));
                             return G_SOURCE_REMOVE;
                           },
                           shell, nullptr);
                     }),
                     nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  }

  GObjectPtr<GtkStatusIcon> status_icon_;
  // Called without a check for each reported event, so it must hold a callable.
  NativeUi::TrayEventHandler on_event_;
  GtkMenuActivated on_menu_item_;
  std::shared_ptr<MenuNode> menu_;
  bool menu_on_left_click_ = true;
};

}  // namespace

std::unique_ptr<NativeTray> make_gtk_tray(const ImageData& icon, NativeUi::TrayEventHandler on_event,
                                          GtkMenuActivated on_menu_item) {
  return std::make_unique<GtkTray>(icon, std::move(on_event), std::move(on_menu_item));
}

}  // namespace kelvo::shell

G_GNUC_END_IGNORE_DEPRECATIONS
