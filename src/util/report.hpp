#pragma once

#include <string_view>

namespace kelvo::util {

// The log target of reported lines.
inline constexpr std::string_view report_log_target = "kelvo";

// Writes one line to standard error and flushes it: the only channel for start-up failures. The line is
// also an error record of the log, where a sink is installed.
void report_error(std::string_view line);

}  // namespace kelvo::util
