#pragma once

#include <stdexcept>
#include <string>

namespace kelvo::shell {

// Why a window could not be set up, as the program reports it before it ends.
inline std::string setup_failure_text(const std::string& why) { return "Failed to setup app: " + why; }

// Thrown by a backend while it wires a window's web view; start-up ends with setup_failure_text(why).
struct SetupFailure : std::runtime_error {
  explicit SetupFailure(const std::string& why) : std::runtime_error(setup_failure_text(why)) {}
};

}  // namespace kelvo::shell
