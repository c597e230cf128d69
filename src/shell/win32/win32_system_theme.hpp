#pragma once

#include "shell/theme.hpp"

namespace kelvo::shell {

// The app theme the user chose in the system settings. Light unless they chose dark apps; systems without
// the setting are light.
[[nodiscard]] Theme win32_system_theme();

}  // namespace kelvo::shell
