#pragma once

// How much the profile may hold of what sites store (IndexedDB, the Cache API, the other quota-counted
// stores): each origin a bound the engine enforces, and what the profile gains past what the page source
// keeps a bound the shell enforces by clearing other sites within the run. The page source's own data is
// never cleared to meet it.

#include <cstdint>
#include <filesystem>

namespace kelvo::shell {

// What one origin, the page source's included, may store in the engine's quota-counted stores: about the
// engine's own default, so the page source has the room it always had.
inline constexpr std::uint64_t origin_storage_bytes = std::uint64_t{1} << 30;
// When the profile folder has grown this much past its size after the last clearing (what the page source
// keeps), what other sites stored is cleared.
inline constexpr std::uint64_t profile_growth_bytes = 256 * 1024 * 1024;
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

// Whether what other sites stored is to be cleared now, `kept` being the profile's size after the last
// clearing. A profile too large to walk is over the bound, unless it was so after a clearing too: then only
// the bytes walked count, so a large page source does not clear every few seconds.
[[nodiscard]] bool profile_over_bound(const ProfileSize& size, const ProfileSize& kept);

}  // namespace kelvo::shell
