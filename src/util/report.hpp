#pragma once

#include <string_view>

namespace kelvo::util {

// Writes one line to standard error and flushes it: the only channel for start-up failures.
void report_error(std::string_view line);

}  // namespace kelvo::util
