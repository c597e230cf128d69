/*
 * Turns a tree of menu nodes into GTK widgets. menu_shell creates a bar or popup and asks item for
 * each entry, and item calls menu_shell again for an entry that holds items, so nesting follows
 * the model. The other entries, separators apart, get their accelerator and an activate handler
 * that passes the node to one callback shared by the whole tree. The widgets are a snapshot:
 * nothing here updates them when a node changes later.
 */
#include "shell/gtk/gtk_menu_builder.hpp"

#include "shell/gtk/gtk_image.hpp"

namespace kelvo::shell {
namespace {

constexpr int icon_size = 16;

// What one item's handler needs. Its shared pointers keep the node and the callback alive as long
// as the widget's signal connection.
struct Activation {
  std::shared_ptr<MenuNode> item;
  std::shared_ptr<const GtkMenuActivated> on_activate;
};

struct Builder {
  GtkAccelGroup* accelerators;
  std::shared_ptr<const GtkMenuActivated> on_activate;

  GtkWidget* menu_shell(const MenuNode& menu, GtkMenuShape shape) const {
    GtkWidget* shell = shape == GtkMenuShape::Bar ? gtk_menu_bar_new() : gtk_menu_new();
    for (const auto& item : menu.items()) gtk_menu_shell_append(GTK_MENU_SHELL(shell), this->item(item));
    return shell;
  }

  GtkWidget* item(const std::shared_ptr<MenuNode>& node) const {
    GtkWidget* widget = nullptr;
    GtkWidget* label = nullptr;
    switch (node->kind()) {
      case MenuKind::Predefined:
        // A separator returns at once, as it has no text, accelerator or action; other predefined
        // items are built like normal ones.
        if (node->predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
        [[fallthrough]];
      case MenuKind::Menu:
      case MenuKind::Submenu:
      case MenuKind::Normal:
        widget = gtk_menu_item_new_with_label(node->text.c_str());
        label = gtk_bin_get_child(GTK_BIN(widget));
        break;
      case MenuKind::Check:
        widget = gtk_check_menu_item_new_with_label(node->text.c_str());
        // Must come before the activate handler is connected: changing the state emits "activate",
        // which would otherwise report a checked item as chosen while the menu is being built.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node->checked);
        label = gtk_bin_get_child(GTK_BIN(widget));
        break;
      case MenuKind::Icon: {
        // GtkImageMenuItem is deprecated: an item holding an image and a label looks the same.
        widget = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        if (node->icon) {
          auto pixbuf = pixbuf_from_image(node->icon->data(), icon_size);
          gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
        }
        // The plain item constructors bring an accelerator label of their own; here it is made by
        // hand, so that add_accelerator can show the keys on icon items as well.
        label = gtk_accel_label_new(node->text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(widget), box);
        break;
      }
    }
    gtk_widget_set_sensitive(widget, node->shown_enabled());
    // An item that opens a submenu gets neither accelerator nor handler, so opening it is not
    // reported as a choice.
    if (node->holds_items()) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu_shell(*node, GtkMenuShape::Popup));
      return widget;
    }
    add_accelerator(*node, widget, label);
    auto* activation = new Activation{node, on_activate};
    g_signal_connect_data(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                            const auto* a = static_cast<Activation*>(data);
                            (*a->on_activate)(a->item);
                          }),
                          activation, [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                          GConnectFlags{});
    return widget;
  }

  // Either binds the keys as a shortcut, which also displays them, or only writes them on the
  // label. Binding needs an accelerator group and an item that is not predefined.
  void add_accelerator(const MenuNode& node, GtkWidget* widget, GtkWidget* label) const {
    std::optional<Accelerator> accelerator = node.accelerator;
    bool shortcut = accelerators != nullptr;
    if (node.kind() == MenuKind::Predefined) {
      // Shown only: the web view handles these keys itself.
      if (auto predefined = parse_accelerator(predefined_item_default_accelerator(node.predefined))) {
        accelerator = *predefined;
      }
      shortcut = false;
    }
    if (!accelerator) return;
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator_text(*accelerator).c_str(), &key, &modifiers);
    // GTK leaves the key at 0 when it cannot parse the text; the item then simply has no
    // accelerator.
    if (key == 0) return;
    if (shortcut) {
      // The shortcut emits the same signal as a click, so both end in the one handler.
      gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }
};

}  // namespace

GtkWidget* build_gtk_menu(const MenuNode& menu, GtkMenuShape shape, GtkAccelGroup* accelerators,
                          GtkMenuActivated on_activate) {
  const Builder builder{accelerators, std::make_shared<const GtkMenuActivated>(std::move(on_activate))};
  return builder.menu_shell(menu, shape);
}

}  // namespace kelvo::shell
