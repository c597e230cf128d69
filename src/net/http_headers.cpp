/*
 * Looks headers up by a linear scan, and turns Content-Length text into a number, refusing what
 * does not fit rather than wrapping.
 */
#include "net/http_headers.hpp"

#include <limits>

#include "util/ascii.hpp"

namespace kelvo::net {

bool same_header_name(std::string_view a, std::string_view b) noexcept {
  return util::equal_ignoring_ascii_case(a, b);
}

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The view points into `headers`, so it lasts only while that list is unchanged.
    if (same_header_name(key, name)) return value;
  }
  return std::nullopt;
}

bool has_header(const HeaderList& headers, std::string_view name) { return find_header(headers, name).has_value(); }

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying: at 1844674407370955161 a next digit of 5 still fits, 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace kelvo::net
