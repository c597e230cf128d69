/*
 * Looks up the installed WebView2 Runtime in the registry and, when asked, shows an error dialog
 * with a download link. The lookup tries three keys in turn through one helper, and the first
 * usable version wins. The dialog relies on its callback for two things: opening the clicked link
 * and installing the subclass that turns a Cancel command into a press of OK.
 */
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "shell/win32/webview2_runtime.hpp"

namespace kelvo::shell {
namespace {

// https://learn.microsoft.com/microsoft-edge/webview2/concepts/distribution#detect-if-a-webview2-runtime-is-already-installed
constexpr wchar_t runtime_client[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::wstring> runtime_version(HKEY root, const std::wstring& key) {
  wchar_t value[64] = {};
  // The size is in bytes, 128 here. A version text that does not fit makes the call fail, which
  // counts as not installed.
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring version(value);
  // An empty or all-zero version counts as no runtime, so the caller moves on to its next key.
  if (version.empty() || version == L"0.0.0.0") return std::nullopt;
  return version;
}

// Esc arrives as a Cancel command. Some task dialog implementations (Wine's) ignore it when the dialog
// has no Cancel button; answering it with the OK button closes the dialog everywhere.
LRESULT CALLBACK close_on_cancel(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    // Posted, not sent, so the click is handled after this command has returned.
    PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    return 0;
  }
  return DefSubclassProc(dialog, message, wparam, lparam);
}

HRESULT CALLBACK dialog_callback(HWND dialog, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  // The dialog's window first exists at this notification, so the subclass cannot be set earlier.
  if (notification == TDN_CREATED) SetWindowSubclass(dialog, close_on_cancel, 1, 0);
  if (notification == TDN_HYPERLINK_CLICKED) {
    // The dialog only reports a clicked link; lparam is the HREF text, and opening it is left to
    // this callback.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::optional<std::wstring> installed_webview2_runtime() {
  const std::wstring clients = std::wstring(L"Microsoft\\EdgeUpdate\\Clients\\") + runtime_client;
  if (auto version = runtime_version(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + clients)) return version;
  if (auto version = runtime_version(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + clients)) return version;
  return runtime_version(HKEY_CURRENT_USER, L"Software\\" + clients);
}

void show_missing_webview2_runtime_dialog() {
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = nullptr;
  dialog.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  dialog.dwCommonButtons = TDCBF_OK_BUTTON;
  dialog.pszWindowTitle = L"Error";
  dialog.pszMainIcon = TD_ERROR_ICON;
  dialog.pszContent =
      L"Could not find the WebView2 Runtime.\n\n"
      L"Make sure it is installed or download it from "
      L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
      L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
      L"You may have it installed on another user account, but it is not available for this one.";
  dialog.pfCallback = dialog_callback;
  TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr);
}

}  // namespace kelvo::shell
