#include "shell/site_storage_bound.hpp"

#include <algorithm>
#include <system_error>

namespace kelvo::shell {

double origin_storage_ratio(std::uint64_t capacity) {
  // A volume of unknown size is taken as a large one: the quota then comes out smaller, not larger.
  constexpr std::uint64_t assumed_capacity = std::uint64_t{1} << 40;
  if (capacity == 0) capacity = assumed_capacity;
  if (capacity <= origin_storage_bytes) return 1.0;
  return std::max(static_cast<double>(origin_storage_bytes) / static_cast<double>(capacity), 1e-12);
}

ProfileSize measure_profile(const std::filesystem::path& profile) {
  namespace fs = std::filesystem;
  ProfileSize size;
  std::error_code error;
  std::uint64_t walked = 0;
  // Links are not followed: a link out of the profile is not its size, nor can it loop.
  for (fs::recursive_directory_iterator it(profile, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (++walked > profile_entries_walked) {
      size.complete = false;
      break;
    }
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto bytes = it->file_size(entry_error);
    if (!entry_error) size.bytes += bytes;
  }
  return size;
}

bool profile_over_bound(const ProfileSize& size, const ProfileSize& kept) {
  return (!size.complete && kept.complete) || size.bytes > kept.bytes + profile_growth_bytes;
}

}  // namespace kelvo::shell
