#pragma once

#include <string_view>

namespace kelvo::config {

// The application identifier: names the per-user folders (web view profile, log) and is reported to the page.
inline constexpr std::string_view app_identifier = "com.velmarks.cms";

}  // namespace kelvo::config
