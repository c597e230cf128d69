#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/event_loop.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/window_registry.hpp"

namespace kelvo::shell {

// A GTK window, its web view, what the web view was made with (its callbacks refer to it) and, once the
// page gives it one, its menu bar: the web view and the bar then share a vertical box that replaced the web
// view as the window's child.
struct GtkWindowRecord final : NativeWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::shared_ptr<const WebviewSetup> setup;
  // What GTK cannot be asked later: whether the window may be maximised or minimised, whether it was
  // asked to stay on top.
  bool maximizable = true;
  bool minimizable = true;
  bool always_on_top = false;
  GtkWidget* bar_box = nullptr;
  GtkWidget* bar = nullptr;
  GObjectPtr<GtkAccelGroup> bar_accelerators;
};

}  // namespace kelvo::shell
