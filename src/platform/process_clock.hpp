#pragma once

#include <chrono>

namespace kelvo::platform {

// How long ago the system started this process. On Linux the start is known to the kernel's clock tick
// (10 ms), so compare such times between runs by their medians.
[[nodiscard]] std::chrono::microseconds time_since_process_start() noexcept;

}  // namespace kelvo::platform
