#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config.hpp"
#include "shell/gtk/gtk_theme.hpp"
#include "shell/event_loop.hpp"
#include "shell/native_windows.hpp"

namespace kelvo::shell {

// Keeps with a new window what GTK cannot be asked later (whether it may be maximised or minimised, whether
// it was asked to stay on top).
void remember_window_traits(GtkWindow* window, const config::WindowConfig& entry);

// Window state, monitors and web view controls with GTK 3 and WebKitGTK for the windows of `loop`, whose
// labels `labels` lists.
[[nodiscard]] std::unique_ptr<NativeWindows> make_gtk_native_windows(EventLoop& loop, GtkTheme& theme,
                                                                     std::function<std::vector<std::string>()> labels);

}  // namespace kelvo::shell
