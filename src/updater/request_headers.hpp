#pragma once

// Header lists the page hands to update requests: validated as the HTTP library would, compared by name
// without regard to case.

#include <string_view>

#include "updater/pending_update.hpp"
#include "updater/updater_error.hpp"

namespace kelvo::updater {

[[nodiscard]] bool same_header_name(std::string_view a, std::string_view b);
[[nodiscard]] bool has_header(const HeaderList& headers, std::string_view name);

// HeaderName or HeaderValue, with the HTTP library's texts, for the first bad pair.
[[nodiscard]] UpdaterResult<void> validate_header(std::string_view name, std::string_view value);

}  // namespace kelvo::updater
