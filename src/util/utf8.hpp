#pragma once

#include <string_view>

namespace kelvo::util {

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kelvo::util
