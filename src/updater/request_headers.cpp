/*
 * Accepts or rejects a header pair by its characters, testing the name first, so a pair bad in
 * both parts reports the name.
 */
#include "updater/request_headers.hpp"

#include <algorithm>

namespace kelvo::updater {
namespace {

// RFC 9110 token characters.
bool is_header_name(std::string_view name) {
  constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
  // all_of is true for no characters, hence the separate test for an empty name; an empty value
  // passes.
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           punctuation.find(c) != std::string_view::npos;
  });
}

// Any byte but control characters (horizontal tab excepted) and DEL.
bool is_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and fail the 0x20 test without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

}  // namespace

UpdaterResult<void> validate_header(std::string_view name, std::string_view value) {
  if (!is_header_name(name)) return updater_fail(UpdaterErrorKind::HeaderName, "invalid HTTP header name");
  if (!is_header_value(value)) return updater_fail(UpdaterErrorKind::HeaderValue, "failed to parse header value");
  return {};
}

}  // namespace kelvo::updater
