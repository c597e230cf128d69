/*
 * Walks the ways to become DPI aware from newest to oldest and asks only the first one the system
 * has.
 */
#include "platform/dpi_awareness.hpp"

#include <string>
#include <utility>

#include "util/log.hpp"

namespace kelvo::platform {

DpiAwareness make_dpi_aware(const DpiAwarenessCalls& calls) {
  const std::pair<const std::function<bool()>*, DpiAwareness> ways[] = {
      {&calls.per_monitor_v2, DpiAwareness::per_monitor_v2},
      {&calls.per_monitor, DpiAwareness::per_monitor},
      {&calls.system, DpiAwareness::system},
  };
  for (const auto& [call, awareness] : ways) {
    // If per_monitor_v2 is empty and per_monitor refuses, the answer is still per_monitor and
    // system is not tried.
    if (!*call) continue;
    if (!(*call)()) {
      util::log(util::LogLevel::Debug, "kelvo::display",
                "the system kept the process's DPI awareness as it was (set before, by the manifest or the "
                "system)");
    }
    return awareness;
  }
  return DpiAwareness::unaware;
}

DpiAwareness make_dpi_aware() { return make_dpi_aware(system_dpi_awareness_calls()); }

}  // namespace kelvo::platform
