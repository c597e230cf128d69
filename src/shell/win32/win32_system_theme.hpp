#pragma once

#include <windows.h>

#include "shell/theme.hpp"

namespace kelvo::shell {

// The app theme the user chose in the system settings. Light unless they chose dark apps; systems without
// the setting are light.
[[nodiscard]] Theme win32_system_theme();

// Draws the window's title bar light or dark. Best effort: systems before the dark title bar ignore it.
void apply_title_bar_theme(HWND window, Theme theme);

}  // namespace kelvo::shell
