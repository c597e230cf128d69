#pragma once

// The secret key's password, read from the terminal without echo, or as one line of standard input when
// that is not a terminal (so scripts can pipe it in, as with the minisign tool).

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

[[nodiscard]] Result<std::string> read_password(std::string_view prompt);

}  // namespace kelvo::release
