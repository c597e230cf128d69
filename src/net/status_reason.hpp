#pragma once

#include <optional>
#include <string_view>

namespace kelvo::net {

// The standard reason phrase of an HTTP status code ("Not Found" for 404); none for codes without one.
[[nodiscard]] std::optional<std::string_view> status_reason(int status);

}  // namespace kelvo::net
