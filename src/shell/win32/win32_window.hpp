#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "shell/win32/webview_engine.hpp"
#include "shell/win32/win32_menu_builder.hpp"
#include "shell/window_registry.hpp"

namespace kelvo::shell {

// A Win32 window, its web view engine (absent in builds made without the WebView2 SDK) and the menu bar it
// shows.
struct Win32WindowRecord final : NativeWindow {
  HWND window = nullptr;
  std::unique_ptr<WebviewEngine> engine;
  std::unique_ptr<Win32Menu> bar;

  Win32WindowRecord() = default;
  Win32WindowRecord(const Win32WindowRecord&) = delete;
  Win32WindowRecord& operator=(const Win32WindowRecord&) = delete;
  // The record goes with its window, which destroys the menu attached to it.
  ~Win32WindowRecord() override {
    if (bar) bar->release();
  }
};

}  // namespace kelvo::shell
