/*
 * Fills the placeholders of an endpoint address. The version is percent-encoded first, then each
 * pattern is replaced throughout a copy of the address; the other values go in exactly as given.
 */
#include "updater/url_variables.hpp"

#include <array>
#include <utility>

namespace kelvo::updater {
namespace {

// The search resumes behind the inserted value, so a value containing its own pattern cannot loop
// forever. The pattern must not be empty, since it would match at every position.
void replace_all(std::string& text, std::string_view pattern, std::string_view value) {
  for (std::size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + value.size())) {
    text.replace(at, pattern.size(), value);
  }
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(version.size());
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == '+' || byte >= 0x7F) {
      encoded += '%';
      // The high four bits give the first digit, the low four the second: '+' is 0x2B, so "%2B".
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string substitute_url_variables(std::string_view endpoint, const UrlVariables& values) {
  // Must outlive the table below, whose entries are views into it.
  const std::string version = encode_version_for_url(values.current_version);
  const std::array<std::pair<std::string_view, std::string_view>, 8> replacements = {{
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", values.target},
      {"%7B%7Barch%7D%7D", values.arch},
      {"%7B%7Bbundle_type%7D%7D", values.bundle_type},
      {"{{current_version}}", version},
      {"{{target}}", values.target},
      {"{{arch}}", values.arch},
      {"{{bundle_type}}", values.bundle_type},
  }};
  std::string text(endpoint);
  for (const auto& [pattern, value] : replacements) replace_all(text, pattern, value);
  return text;
}

}  // namespace kelvo::updater
