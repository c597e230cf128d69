#pragma once

// Modifier keys held down in the calling thread's keyboard state while a key reaches the page, as the
// user's hand would hold them: the runtime reports only the key, and the host reads the modifiers with
// GetKeyState (WebView2.idl, ICoreWebView2AcceleratorKeyPressedEventArgs.VirtualKey).

#include <windows.h>

#include <cstring>
#include <vector>

namespace kelvo::scripted_webview2 {

class HeldKeys {
 public:
  explicit HeldKeys(const std::vector<BYTE>& keys) {
    GetKeyboardState(saved_);
    BYTE state[256];
    std::memcpy(state, saved_, sizeof state);
    for (const BYTE key : keys) state[key] |= 0x80;
    SetKeyboardState(state);
  }
  ~HeldKeys() { SetKeyboardState(saved_); }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  BYTE saved_[256]{};
};

}  // namespace kelvo::scripted_webview2
