#include "shell/win32/win32_system_theme.hpp"

#include <dwmapi.h>

namespace kelvo::shell {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE since Windows 10 20H1; the mingw headers do not name it yet.
constexpr DWORD use_immersive_dark_mode = 20;

}  // namespace

Theme win32_system_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

void apply_title_bar_theme(HWND window, Theme theme) {
  const BOOL dark = theme == Theme::Dark;
  DwmSetWindowAttribute(window, use_immersive_dark_mode, &dark, sizeof dark);
}

}  // namespace kelvo::shell
