#pragma once

#include <windows.h>

#include <memory>

#include "shell/menu/pressed_key.hpp"
#include "shell/native_ui.hpp"

namespace kelvo::shell {

// The callback message tray icons send to the message window.
constexpr UINT tray_callback_message = WM_APP + 3;

// Menus, tray icons and image decoding with the Win32 API and WIC, for the windows of `loop`. Tray icons
// report to `message_window`, whose window procedure, like every window's, hands messages to
// handle_message first.
class Win32NativeUi : public NativeUi {
 public:
  // Menu commands (WM_COMMAND) and tray callbacks; true when the message was ours, with its result.
  virtual bool handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
  // A key pressed in the window's web view; true when it is the shortcut of an item of the window's menu
  // bar, whose choice then follows once the caller has returned.
  virtual bool key_pressed(std::string_view window_label, const PressedKey& key) = 0;
};

[[nodiscard]] std::unique_ptr<Win32NativeUi> make_win32_native_ui(EventLoop& loop, HWND message_window);

}  // namespace kelvo::shell
