#pragma once

#include <memory>

#include "shell/gtk/gtk_menu_builder.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

// A GtkStatusIcon: an XEmbed icon docked by the desktop's system-tray host.
[[nodiscard]] std::unique_ptr<NativeTray> make_gtk_tray(const ImageData& icon, NativeUi::TrayEventHandler on_event,
                                                        GtkMenuActivated on_menu_item);

}  // namespace kelvo::shell
