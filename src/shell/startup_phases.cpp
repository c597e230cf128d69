/*
 * Logs each start-up phase at most once per process, using one atomic flag per phase, indexed like
 * its name by the enumerator's value.
 */
#include "shell/startup_phases.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/process_clock.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

// Must keep the order and number of StartupPhase's enumerators.
constexpr std::array<std::string_view, 8> phase_names = {
    "program entered", "loop ready",      "scripts in place",     "web view created",
    "window shown",    "profile cleared", "navigation committed", "first call answered",
};

std::array<std::atomic<bool>, phase_names.size()> reached{};

}  // namespace

std::string_view startup_phase_name(StartupPhase phase) {
  return phase_names.at(static_cast<std::size_t>(phase));
}

void mark_startup_phase(StartupPhase phase, std::optional<std::chrono::microseconds> at) noexcept {
  auto& flag = reached[static_cast<std::size_t>(phase)];
  // The plain load makes repeated calls cheap; the exchange lets just one of several racing
  // threads write the record.
  if (flag.load(std::memory_order_relaxed) || flag.exchange(true)) return;
  const auto since_start = at.value_or(platform::time_since_process_start());
  char when[48];
  std::snprintf(when, sizeof when, " at %.1f ms", static_cast<double>(since_start.count()) / 1000.0);
  // Building the string or logging may throw, and an exception leaving this noexcept function
  // would end the process.
  try {
    util::log(util::LogLevel::Debug, "kelvo::startup", std::string(startup_phase_name(phase)) + when);
  } catch (...) {
    // A record that cannot be written costs the start nothing.
  }
}

}  // namespace kelvo::shell
