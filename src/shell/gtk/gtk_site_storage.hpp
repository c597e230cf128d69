#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace kelvo::shell {

// The data manager's `origin-storage-ratio` for the profile in `folder`: each origin's stores held to the
// shell's quota.
[[nodiscard]] double origin_storage_share(const std::filesystem::path& folder);

// Measures the profile in `folder` every few seconds off this thread and, when it is over the shell's
// bound, clears what the sites `keep` does not name stored in `context`. For the life of the process.
void watch_site_storage(WebKitWebContext* context, std::filesystem::path folder,
                        std::function<bool(std::string_view site)> keep);

}  // namespace kelvo::shell
