#pragma once

#include <optional>
#include <string>

namespace kelvo::shell {

// 128 random bits from the system's source, in hexadecimal: an id that no page can guess. None when the
// source fails.
std::optional<std::string> random_id();

}  // namespace kelvo::shell
