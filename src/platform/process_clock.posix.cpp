#include "platform/process_clock.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kelvo::platform {
namespace {

// The process's start in clock ticks since boot: the 22nd field of /proc/self/stat, counted after the
// command name, which may itself hold spaces and parentheses.
long long start_ticks() noexcept {
  std::FILE* file = std::fopen("/proc/self/stat", "re");
  if (file == nullptr) return -1;
  char text[1024];
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* field = std::strrchr(text, ')');
  if (field == nullptr) return -1;
  // After ") " come the fields from the 3rd on: skip 19 of them to reach the 22nd.
  for (int skipped = 0; skipped < 20 && field != nullptr; ++skipped) field = std::strchr(field + 1, ' ');
  if (field == nullptr) return -1;
  long long ticks = -1;
  return std::sscanf(field + 1, "%lld", &ticks) == 1 ? ticks : -1;
}

}  // namespace

std::chrono::microseconds time_since_process_start() noexcept {
  static const long long ticks = start_ticks();
  const long tick_rate = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks < 0 || tick_rate <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return {};
  const long long now_us = static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
  return std::chrono::microseconds(now_us - ticks * 1'000'000 / tick_rate);
}

}  // namespace kelvo::platform
