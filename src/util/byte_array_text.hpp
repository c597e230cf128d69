#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelvo::util {

// Appends `bytes` as a JSON array of numbers ("[1,2,255]"): the text's length is counted first and the
// string grown once, so a large buffer costs two passes and no copies.
void append_byte_array_json(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace kelvo::util
