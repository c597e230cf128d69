#pragma once

// Headers the page hands to update requests, validated as the HTTP library would.

#include <string_view>

#include "updater/updater_error.hpp"

namespace kelvo::updater {

// HeaderName or HeaderValue, with the HTTP library's texts, for the first bad pair.
[[nodiscard]] UpdaterResult<void> validate_header(std::string_view name, std::string_view value);

}  // namespace kelvo::updater
