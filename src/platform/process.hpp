#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace kelvo::platform {

// The arguments the process was started with, after the program's own path, as UTF-8 text (characters
// that cannot be converted become U+FFFD).
std::vector<std::string> own_arguments();

// The path of the running program file.
[[nodiscard]] Result<std::filesystem::path> executable_path();

// Starts the running program file again as a new process with this process's arguments, environment,
// working folder and standard streams, and no other handle of this process. Does not wait for it. The new
// process finds itself marked as a relaunch (take_relaunch_mark).
[[nodiscard]] Result<void> relaunch_self();

// The environment entry that marks a process started to follow one that ends (a restart, the new version
// an installer starts); set only in the new process's environment.
inline constexpr std::string_view relaunch_mark_variable = "KELVO_RELAUNCHED";
// Whether this process carries the mark; removes it, so that what this process starts does not.
[[nodiscard]] bool take_relaunch_mark();

// Ends the process with `code` at once: buffered output is flushed, but no destructor or exit handler runs,
// so nothing still alive is torn down under the feet of other threads. Negative codes reach the system as
// their 32-bit pattern on Windows; on Linux only the low 8 bits of the status survive (-1 is seen as 255).
[[noreturn]] void exit_process(int code);

}  // namespace kelvo::platform
