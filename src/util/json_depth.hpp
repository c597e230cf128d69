#pragma once

// How deep a JSON text nests, found before it is parsed: a document is walked recursively by whatever
// copies or writes it, so a reader of outside text refuses one that nests too deep up front.

#include <cstddef>
#include <string_view>

namespace kelvo::util {

// Whether the text opens more than `limit` arrays and objects inside one another. One pass over the text,
// skipping strings (a bracket inside one does not count); the text need not be valid JSON, and for one
// that is, the answer is exactly the parser's.
[[nodiscard]] bool json_nests_deeper_than(std::string_view text, std::size_t limit) noexcept;

}  // namespace kelvo::util
