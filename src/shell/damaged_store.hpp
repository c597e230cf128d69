#pragma once

// A damaged store of the profile is moved aside, never deleted: the engine then makes a fresh one, and the
// old file stays for whoever wants to recover something from it.

#include <chrono>
#include <filesystem>
#include <string>

#include "util/error.hpp"

namespace kelvo::shell {

// ".damaged-" and the UTC time to the second, e.g. ".damaged-20270105T101530Z".
[[nodiscard]] std::string damaged_suffix(std::chrono::system_clock::time_point when);

// Renames `store` and the journal files beside it (-wal, -shm, -journal) to their names plus the damaged
// suffix of `when` (a "-2", "-3", … after it when that name is taken) and returns the store's new path.
// Fails, having moved nothing of the store itself, when it cannot be renamed.
[[nodiscard]] Result<std::filesystem::path> set_aside_damaged_store(const std::filesystem::path& store,
                                                                    std::chrono::system_clock::time_point when);

}  // namespace kelvo::shell
