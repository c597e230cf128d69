#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "shell/win32/webview_engine.hpp"
#include "shell/win32/win32_menu_builder.hpp"
#include "shell/window_registry.hpp"

namespace kelvo::shell {

// A Win32 window, its web view engine (absent in builds made without the WebView2 SDK), the menu bar it
// shows and the theme set for it (none: the system's).
struct Win32WindowRecord final : NativeWindow {
  HWND window = nullptr;
  std::unique_ptr<WebviewEngine> engine;
  std::unique_ptr<Win32Menu> bar;
  std::optional<Theme> theme;

  Win32WindowRecord() = default;
  Win32WindowRecord(const Win32WindowRecord&) = delete;
  Win32WindowRecord& operator=(const Win32WindowRecord&) = delete;
  // The record goes with its window, which destroys the menu attached to it.
  ~Win32WindowRecord() override {
    if (bar) bar->release();
  }
};

}  // namespace kelvo::shell
