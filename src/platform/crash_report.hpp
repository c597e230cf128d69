#pragma once

// What is left for the maker when the program crashes: a record in the log (time, version, what happened
// and where) and, on Windows, a minidump beside it (at most `kept_crash_dumps`, the oldest removed). The
// handler runs in the crashed process, so it only uses what was prepared when it was installed and calls
// that are safe there; it never waits on anything, and the process then ends as it would have.

#include <filesystem>
#include <string_view>

namespace kelvo::platform {

inline constexpr int kept_crash_dumps = 3;

// Installs the handler once, writing to `log_file` (appended) and, for dumps, its folder.
void install_crash_report(const std::filesystem::path& log_file, std::string_view version);

}  // namespace kelvo::platform
