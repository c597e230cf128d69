#pragma once

// Windows only: what a failed ShellExecuteW call means, as a system error code.

#include <cstdint>

namespace kelvo::platform {

// The system error of a ShellExecuteW result of 32 or less: the thread's last error when the call left
// one, else the error that the result's own code (0, or one of the SE_ERR_ values) stands for.
[[nodiscard]] unsigned long shell_execute_error(std::intptr_t result, unsigned long last_error) noexcept;

}  // namespace kelvo::platform
