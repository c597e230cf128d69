/*
 * Builds the failure texts for the header's typed readers, which pass in keys, descriptions and
 * variant lists and return the finished text as their error.
 */
#include "util/json_reader.hpp"

namespace kelvo::util::json_reader {

std::string missing_field_message(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_message(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string unknown_variant_message(std::string_view value, std::span<const std::string_view> variants) {
  std::string message = "unknown variant `" + std::string(value) + "`, ";
  if (variants.empty()) return message + "there are no variants";
  // One or two variants read "expected `a` or `b`"; three read "expected one of `a`, `b`, `c`", so
  // the separator depends on the count too.
  message += variants.size() <= 2 ? "expected " : "expected one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) message += variants.size() == 2 ? " or " : ", ";
    message += "`" + std::string(variants[i]) + "`";
  }
  return message;
}

// dump adds the quotes and escapes itself; its false argument leaves valid non-ASCII characters
// unescaped.
std::string quoted_text(std::string_view text) {
  // Invalid UTF-8 is written as U+FFFD rather than failing: this text only ever goes into a message.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kelvo::util::json_reader
