#pragma once

namespace kelvo::shell {

// The process exit code when start-up, set-up or the loop fails; the reason goes to standard error.
inline constexpr int failure_exit_code = 101;

}  // namespace kelvo::shell
