#pragma once

// What start-up makes sure of before the engine opens a profile: that the profile and log folders can be
// written, and that no store of a profile is damaged. Each fault is logged once ("kelvo::storage"); a
// damaged store is moved aside with a dated name, so the engine makes a fresh one; a folder that cannot be
// written is told to the user once, and start-up goes on: the web view then keeps its data for this run only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/this_platform.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

inline constexpr std::string_view storage_log_target = "kelvo::storage";
inline constexpr std::string_view storage_notice_title = "Kelvo cannot save its data";

struct StorageFolders {
  std::vector<std::filesystem::path> profiles;  // the web views' profile folders
  std::optional<std::filesystem::path> log;     // the log's folder, when the system names one
};

// What the start-up check found.
struct StorageCheck {
  // Profile folders the web view cannot keep anything in this run.
  std::set<std::filesystem::path> unusable_profiles;
  // What the user is to be told; none when all is well.
  std::optional<std::string> notice;

  // The notice the first time; none afterwards.
  [[nodiscard]] std::optional<std::string> take_notice() { return std::exchange(notice, std::nullopt); }
};

// Checks the folders and the stores of `engine`'s layout in each usable profile, moving a damaged one aside
// with the time `now` in its name. `try_write` answers whether a folder can be written.
[[nodiscard]] StorageCheck check_storage(
    const StorageFolders& folders, platform::WebEngine engine, std::chrono::system_clock::time_point now,
    const std::function<Result<void>(const std::filesystem::path&)>& try_write);

}  // namespace kelvo::shell
