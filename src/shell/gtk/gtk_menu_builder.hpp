#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/menu/menu_node.hpp"

namespace kelvo::shell {

enum class GtkMenuShape { Bar, Popup };

using GtkMenuActivated = std::function<void(const std::shared_ptr<MenuNode>& item)>;

// A GtkMenuBar or GtkMenu showing the model's items. With an accelerator group, the items' accelerators
// become shortcuts of the window holding the group; without one they are only shown.
[[nodiscard]] GtkWidget* build_gtk_menu(const MenuNode& menu, GtkMenuShape shape, GtkAccelGroup* accelerators,
                                        GtkMenuActivated on_activate);

}  // namespace kelvo::shell
