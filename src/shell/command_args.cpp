/*
 * Turns the JSON arguments of a page command into C++ values. The readers check type and range and
 * return only a reason when a value does not fit; the argument object finds values by key and puts
 * the key and command in front of that reason. Nothing is converted silently: a value of the wrong
 * kind or size is an error.
 */
#include "shell/command_args.hpp"

#include <limits>

#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using util::json_reader::describe;
using util::json_reader::invalid_type_message;

template <class Integer>
Result<Integer> read_integer(const nlohmann::json& value, std::string_view expected) {
  // Tested first because the library counts unsigned numbers as integers too. For a u8, 255 passes
  // and 300 falls through to the range error at the end.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) return static_cast<Integer>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // Negative numbers skip the upper check, where the cast to unsigned would make them huge. -5
    // fits an i32, while -1 as a u32 is already below the minimum of 0.
    if (number >= static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) &&
        (number < 0 || static_cast<std::uint64_t>(number) <= std::numeric_limits<Integer>::max())) {
      return static_cast<Integer>(number);
    }
  } else {
    // Fractional numbers end here as well, as a wrong type and not as a value out of range.
    return fail(invalid_type_message(describe(value), expected));
  }
  return fail("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

}  // namespace

std::string CommandArgs::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  // Arguments that are not an object hold no keys, so required ones are reported missing and
  // optional ones count as left out.
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  // A JSON null is treated as absent, so readers reached through `required` and `optional` never
  // see one.
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

Result<const nlohmann::json*> CommandArgs::present(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) {
    return fail(error(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
  }
  return value;
}

Result<std::int32_t> ArgumentValue<std::int32_t>::read(const nlohmann::json& value) {
  return read_integer<std::int32_t>(value, "i32");
}

Result<std::uint32_t> ArgumentValue<std::uint32_t>::read(const nlohmann::json& value) {
  return read_integer<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> ArgumentValue<std::uint64_t>::read(const nlohmann::json& value) {
  return read_integer<std::uint64_t>(value, "u64");
}

Result<double> ArgumentValue<double>::read(const nlohmann::json& value) {
  // Accepts integers as well as fractions, so 3 reads as 3.0.
  if (!value.is_number()) return fail(invalid_type_message(describe(value), "f64"));
  return value.get<double>();
}

Result<bool> ArgumentValue<bool>::read(const nlohmann::json& value) {
  if (!value.is_boolean()) return fail(invalid_type_message(describe(value), "a boolean"));
  return value.get<bool>();
}

Result<std::string> ArgumentValue<std::string>::read(const nlohmann::json& value) {
  if (!value.is_string()) return fail(invalid_type_message(describe(value), "a string"));
  return value.get<std::string>();
}

Result<std::vector<std::string>> ArgumentValue<std::vector<std::string>>::read(const nlohmann::json& value) {
  return util::json_reader::read_string_list(value);
}

Result<std::vector<std::uint8_t>> ArgumentValue<std::vector<std::uint8_t>>::read(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type_message(describe(value), "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    // One bad element fails the whole list: [1, 300] gives an error, not a shortened list.
    auto byte = read_integer<std::uint8_t>(element, "u8");
    if (!byte) return error_of(byte);
    bytes.push_back(*byte);
  }
  return bytes;
}

Result<std::vector<std::pair<std::string, std::string>>>
ArgumentValue<std::vector<std::pair<std::string, std::string>>>::read(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type_message(describe(value), "a sequence"));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& item : value) {
    // Must precede the length check, because the library gives a string or number a size of 1 and
    // the page would be told of a wrong length.
    if (!item.is_array()) return fail(invalid_type_message(describe(item), "a tuple of size 2"));
    // [["Accept"]] fails here with length 1.
    if (item.size() != 2) return fail("invalid length " + std::to_string(item.size()) + ", expected a tuple of size 2");
    for (const auto& part : item) {
      // Both parts are checked before they are read below, as `get` throws on a value that is not
      // a string.
      if (!part.is_string()) return fail(invalid_type_message(describe(part), "a string"));
    }
    // Order and repeated first strings are kept, which a map would lose.
    pairs.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
  }
  return pairs;
}

}  // namespace kelvo::shell
