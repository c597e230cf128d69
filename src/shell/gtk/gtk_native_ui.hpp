#pragma once

#include <memory>

#include "shell/native_ui.hpp"

namespace kelvo::shell {

// Menus, tray icons and image decoding with GTK 3 and gdk-pixbuf, for the windows of `loop`.
[[nodiscard]] std::unique_ptr<NativeUi> make_gtk_native_ui(EventLoop& loop);

}  // namespace kelvo::shell
