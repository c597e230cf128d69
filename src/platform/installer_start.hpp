#pragma once

// Handing the machine over to an installer: start it, then leave at once (platform::exit_process) so that it
// can replace us.

#include <string>

#include "util/error.hpp"

namespace kelvo::platform {

// Asks the system to run the file with the parameter text and does not wait for it. Fails with the
// system's text, "… (os error N)", when the system refused to start it.
// Windows: the shell's "open" verb, shown normally. Elsewhere the file (looked up on PATH when it names
// no folder) is made executable and started in its own session, the parameter text cut into arguments
// as a Windows program's runtime would cut it.
[[nodiscard]] Result<void> start_installer(const std::string& file, const std::string& parameters);

}  // namespace kelvo::platform
