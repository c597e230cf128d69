#pragma once

// How much the profile may hold of what sites store (IndexedDB, the Cache API, the other quota-counted
// stores): each origin a bound the engine enforces, and other sites together a bound the shell enforces by
// clearing them within the run. The page source's own data is never cleared to meet it.

#include <cstdint>
#include <filesystem>

namespace kelvo::shell {

// What one origin, the page source's included, may store in the engine's quota-counted stores.
inline constexpr std::uint64_t origin_storage_bytes = 64 * 1024 * 1024;
// Past this size of the whole profile folder, what other sites stored is cleared: room for the page
// source's quota, its cookies and responses, and a few other origins at their quota.
inline constexpr std::uint64_t profile_storage_bytes = 256 * 1024 * 1024;
// A profile with more entries than this is taken as over the bound: walking it must stay short.
inline constexpr std::uint64_t profile_entries_walked = 65536;

// The engine's per-origin quota as its share of the volume that holds the profile (`capacity` bytes, 0 when
// unknown): never above 1, never 0 (which would refuse every store).
[[nodiscard]] double origin_storage_ratio(std::uint64_t capacity);

struct ProfileSize {
  std::uint64_t bytes = 0;
  bool complete = true;  // false: the walk stopped at its entry limit
};

// The bytes of the regular files in `profile`, walking at most `profile_entries_walked` entries. Run it off
// the UI thread: the folder may be large.
[[nodiscard]] ProfileSize measure_profile(const std::filesystem::path& profile);

// Whether what other sites stored is to be cleared now.
[[nodiscard]] bool profile_over_bound(const ProfileSize& size);

}  // namespace kelvo::shell
