#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kelvo::shell {

// The steps of a start that decide how soon the page answers, from the loop to the first call.
enum class StartupPhase {
  ProgramEntered,  // its libraries loaded and their static data made
  LoopReady,
  ScriptsInPlace,
  WebviewCreated,
  WindowShown,
  ProfileCleared,
  NavigationCommitted,
  FirstCallAnswered,
};

[[nodiscard]] std::string_view startup_phase_name(StartupPhase phase);

// Writes one debug record the first time the process reaches `phase`, with the time since it started
// (or `at`, a time taken before the log could take records): "web view created at 183.2 ms". Later calls
// cost an atomic load.
void mark_startup_phase(StartupPhase phase, std::optional<std::chrono::microseconds> at = std::nullopt) noexcept;

}  // namespace kelvo::shell
