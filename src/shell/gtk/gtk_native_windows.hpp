#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/gtk_theme.hpp"
#include "shell/event_loop.hpp"
#include "shell/native_windows.hpp"

namespace kelvo::shell {

// Window state, monitors and web view controls with GTK 3 and WebKitGTK for the windows of `loop`.
[[nodiscard]] std::unique_ptr<NativeWindows> make_gtk_native_windows(const EventLoop& loop, GtkTheme& theme);

}  // namespace kelvo::shell
