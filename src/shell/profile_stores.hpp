#pragma once

// The database files of a web view profile that the shell looks after: the stores that keep a page's data
// between runs (cookies, IndexedDB, local storage), where the engine puts them inside the profile folder.
// The engine never repairs one of these: a damaged cookie store silently keeps nothing, a damaged IndexedDB
// database fails the page's every open.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/this_platform.hpp"

namespace kelvo::shell {

struct ProfileStore {
  std::string_view kind;  // "cookie store", "IndexedDB database", "local storage"
  std::filesystem::path file;
};

// At most this many are looked at, so a profile with thousands of origins cannot stretch the start.
inline constexpr std::size_t profile_stores_looked_at = 512;

// The store files that exist in `profile` for `engine`'s layout, in a stable order.
[[nodiscard]] std::vector<ProfileStore> find_profile_stores(const std::filesystem::path& profile,
                                                           platform::WebEngine engine);

}  // namespace kelvo::shell
