#pragma once

// Header lists as requests carry them and answers bring them, and the rules for reading their fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::net {

// Request or response headers in order; a name may repeat.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without regard to ASCII case.
[[nodiscard]] bool same_header_name(std::string_view a, std::string_view b) noexcept;

// The value of the first header named `name`; none when there is no such header.
[[nodiscard]] std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);
[[nodiscard]] bool has_header(const HeaderList& headers, std::string_view name);

// A Content-Length value: visible ASCII only, an optional "+", then decimal digits that fit in 64 bits.
// Anything else is an unknown length.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace kelvo::net
