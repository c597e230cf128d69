/*
 * Measures this process's age by subtracting its creation time from the current system time, or
 * gives zero when the creation time cannot be read.
 */
#include "platform/process_clock.hpp"

#include <windows.h>

namespace kelvo::platform {
namespace {

long long as_100ns(const FILETIME& time) {
  return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

}  // namespace

std::chrono::microseconds time_since_process_start() noexcept {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user) == 0) return {};
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  // Ten units of 100 ns make a microsecond: 25,000 units become 2,500.
  return std::chrono::microseconds((as_100ns(now) - as_100ns(created)) / 10);
}

}  // namespace kelvo::platform
