#pragma once

// The process's DPI awareness, which only the process itself can choose, and only before its first window:
// a process left unaware is drawn at 96 DPI and stretched by the system on every scaled display.

#include <cstdint>
#include <functional>

namespace kelvo::platform {

enum class DpiAwareness : std::uint8_t { per_monitor_v2, per_monitor, system, unaware };

// The system's ways to make the process DPI aware, newest first; each empty where the system lacks it
// (looked up at run time: user32's SetProcessDpiAwarenessContext, shcore's SetProcessDpiAwareness,
// user32's SetProcessDPIAware). Each answers whether the system took it. All empty off Windows.
struct DpiAwarenessCalls {
  std::function<bool()> per_monitor_v2;
  std::function<bool()> per_monitor;
  std::function<bool()> system;
};

[[nodiscard]] DpiAwarenessCalls system_dpi_awareness_calls();

// Asks for the newest awareness of `calls` there is (the others are for older systems, not a fallback for
// a refusal: a system refuses once the awareness is set, by the manifest, say). Answers what was asked
// for; unaware when there is nothing to ask. A refusal is logged.
DpiAwareness make_dpi_aware(const DpiAwarenessCalls& calls);

// The same with the system's calls: what the program does first, before any window exists.
DpiAwareness make_dpi_aware();

}  // namespace kelvo::platform
