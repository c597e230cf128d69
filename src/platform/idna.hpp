#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::platform {

// UTS #46 ToASCII with the settings URL hosts use: non-transitional processing, CheckBidi and CheckJoiners
// on; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength only when `be_strict`. Done by the platform's
// IDNA library, so edge cases follow that library. The URL parser calls it only for domains holding
// non-ASCII code points or an "xn--" label; plain ASCII domains never reach it.
[[nodiscard]] Result<std::string> domain_to_ascii(std::string_view utf8_domain, bool be_strict = false);

}  // namespace kelvo::platform
