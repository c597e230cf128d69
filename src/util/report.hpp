#pragma once

#include <cstddef>
#include <string_view>

namespace kelvo::util {

// The log target of reported lines.
inline constexpr std::string_view report_log_target = "kelvo";

// How much of a reported line reaches standard error; the log cuts its records likewise.
inline constexpr std::size_t report_line_cap = 16 * 1024;

// Writes one line to standard error and flushes it: the only channel for start-up failures. The line is
// also an error record of the log, where a sink is installed. Secrets are removed from it on both (see
// log_redaction.hpp), and standard error gets at most report_line_cap bytes of it.
void report_error(std::string_view line);

}  // namespace kelvo::util
