#pragma once

// Typed reading of JSON values with one set of failure texts for every reader in the program:
//   missing field `pubkey`
//   duplicate field `installMode`
//   invalid type: integer `5`, expected a string
//   unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`
// Works on nlohmann::json and nlohmann::ordered_json alike (the latter where document order matters).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::util::json_reader {

[[nodiscard]] std::string missing_field_message(std::string_view key);
[[nodiscard]] std::string duplicate_field_message(std::string_view key);
// `found` as describe() writes it, `expected` a noun phrase such as "a string".
[[nodiscard]] std::string invalid_type_message(std::string_view found, std::string_view expected);
[[nodiscard]] std::string unknown_variant_message(std::string_view value,
                                                  std::span<const std::string_view> variants);

// Text in double quotes with JSON escapes, as found values are written in messages.
[[nodiscard]] std::string quoted_text(std::string_view text);

// What a value is, as the "invalid type: " message names it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
template <class Json>
[[nodiscard]] std::string describe(const Json& value) {
  using nlohmann::detail::value_t;
  switch (value.type()) {
    case value_t::null:
      return "null";
    case value_t::boolean:
      return std::string("boolean `") + (value.template get<bool>() ? "true" : "false") + "`";
    case value_t::number_integer:
      return "integer `" + std::to_string(value.template get<std::int64_t>()) + "`";
    case value_t::number_unsigned:
      return "integer `" + std::to_string(value.template get<std::uint64_t>()) + "`";
    case value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case value_t::string:
      return "string " + quoted_text(value.template get_ref<const std::string&>());
    case value_t::array:
      return "sequence";
    case value_t::object:
      return "map";
    case value_t::binary:
      return "byte array";
    case value_t::discarded:
      break;
  }
  return "no value";
}

template <class Json>
[[nodiscard]] Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type_message(describe(value), "a boolean"));
  return value.template get<bool>();
}

template <class Json>
[[nodiscard]] Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return fail(invalid_type_message(describe(value), "a string"));
  return value.template get<std::string>();
}

template <class Json>
[[nodiscard]] Result<std::vector<std::string>> read_string_list(const Json& value) {
  if (!value.is_array()) return fail(invalid_type_message(describe(value), "a sequence"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    auto text = read_string(item);
    if (!text) return error_of(std::move(text));
    items.push_back(std::move(*text));
  }
  return items;
}

// The index in `variants` of the text `value` holds; texts are compared exactly.
template <class Json>
[[nodiscard]] Result<std::size_t> read_variant(const Json& value,
                                               std::span<const std::string_view> variants) {
  if (!value.is_string()) return fail(invalid_type_message(describe(value), "a string"));
  const auto& text = value.template get_ref<const std::string&>();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == text) return i;
  }
  return fail(unknown_variant_message(text, variants));
}

// A JSON object read member by member. Members it is not asked about are ignored.
template <class Json>
class ObjectReader {
 public:
  // `expected` names what the object stands for in the invalid-type message ("a map").
  [[nodiscard]] static Result<ObjectReader> open(const Json& value, std::string_view expected = "a map") {
    if (!value.is_object()) return fail(invalid_type_message(describe(value), expected));
    return ObjectReader(value);
  }

  // The member named `key`, or named `alternative` when one is given; nullptr when neither is present.
  // Both present is the duplicate-field failure naming `key`, whatever the two values are.
  [[nodiscard]] Result<const Json*> find(std::string_view key, std::string_view alternative = {}) const {
    const Json* main = lookup(key);
    const Json* other = alternative.empty() ? nullptr : lookup(alternative);
    if (main != nullptr && other != nullptr) return fail(duplicate_field_message(key));
    return main != nullptr ? main : other;
  }

  // Like find(), for members that may be absent: a null value counts as absent.
  [[nodiscard]] Result<const Json*> find_optional(std::string_view key,
                                                  std::string_view alternative = {}) const {
    auto found = find(key, alternative);
    if (found && *found != nullptr && (*found)->is_null()) return nullptr;
    return found;
  }

 private:
  explicit ObjectReader(const Json& object) : object_(&object) {}

  const Json* lookup(std::string_view key) const {
    const auto it = object_->find(std::string(key));
    return it == object_->end() ? nullptr : &*it;
  }

  const Json* object_;
};

}  // namespace kelvo::util::json_reader
