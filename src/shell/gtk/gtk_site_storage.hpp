#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace kelvo::shell {

// A data manager for the profile in `folder`, each origin's stores held to the shell's quota.
[[nodiscard]] WebKitWebsiteDataManager* new_bounded_data_manager(const std::filesystem::path& folder);

// Measures the profile in `folder` every few seconds off this thread and, while it is over the shell's
// bound, clears what the sites `keep` does not name stored in `context`. For the life of the process.
void watch_site_storage(WebKitWebContext* context, std::filesystem::path folder,
                        std::function<bool(std::string_view site)> keep);

}  // namespace kelvo::shell
