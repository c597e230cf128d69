#include "shell/command_args.hpp"

#include <limits>

#include "util/json_reader.hpp"

namespace kelvo::shell {
namespace {

using util::json_reader::describe;
using util::json_reader::invalid_type_message;

template <class Integer>
Result<Integer> read_integer(const nlohmann::json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) return static_cast<Integer>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) &&
        (number < 0 || static_cast<std::uint64_t>(number) <= std::numeric_limits<Integer>::max())) {
      return static_cast<Integer>(number);
    }
  } else {
    return fail(invalid_type_message(describe(value), expected));
  }
  return fail("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

}  // namespace

std::string CommandArgs::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(reason);
}

const nlohmann::json* CommandArgs::optional(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

Result<const nlohmann::json*> CommandArgs::required(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) {
    return fail(error(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
  }
  return value;
}

template <class Integer>
Result<Integer> CommandArgs::required_integer(std::string_view key, std::string_view expected) const {
  auto value = required(key);
  if (!value) return error_of(value);
  auto number = read_integer<Integer>(**value, expected);
  if (!number) return fail(error(key, number.error().message));
  return *number;
}

Result<std::int32_t> CommandArgs::required_i32(std::string_view key) const {
  return required_integer<std::int32_t>(key, "i32");
}

Result<std::uint32_t> CommandArgs::required_u32(std::string_view key) const {
  return required_integer<std::uint32_t>(key, "u32");
}

Result<std::string> CommandArgs::required_string(std::string_view key) const {
  auto value = required(key);
  if (!value) return error_of(value);
  if (!(*value)->is_string()) return fail(error(key, invalid_type_message(describe(**value), "a string")));
  return (*value)->get<std::string>();
}

Result<std::vector<std::string>> CommandArgs::required_string_list(std::string_view key) const {
  auto value = required(key);
  if (!value) return error_of(value);
  auto items = util::json_reader::read_string_list(**value);
  if (!items) return fail(error(key, items.error().message));
  return std::move(*items);
}

Result<std::optional<std::uint64_t>> CommandArgs::optional_u64(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<std::uint64_t>();
  auto number = read_integer<std::uint64_t>(*value, "u64");
  if (!number) return fail(error(key, number.error().message));
  return std::optional<std::uint64_t>(*number);
}

Result<std::optional<std::uint32_t>> CommandArgs::optional_u32(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<std::uint32_t>();
  auto number = read_integer<std::uint32_t>(*value, "u32");
  if (!number) return fail(error(key, number.error().message));
  return std::optional<std::uint32_t>(*number);
}

Result<std::optional<double>> CommandArgs::optional_f64(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<double>();
  if (!value->is_number()) return fail(error(key, invalid_type_message(describe(*value), "f64")));
  return std::optional<double>(value->get<double>());
}

Result<double> CommandArgs::required_f64(std::string_view key) const {
  auto value = required(key);
  if (!value) return error_of(value);
  if (!(*value)->is_number()) return fail(error(key, invalid_type_message(describe(**value), "f64")));
  return (*value)->get<double>();
}

Result<std::vector<std::uint8_t>> CommandArgs::required_bytes(std::string_view key) const {
  auto value = required(key);
  if (!value) return error_of(value);
  if (!(*value)->is_array()) return fail(error(key, invalid_type_message(describe(**value), "a sequence")));
  std::vector<std::uint8_t> bytes;
  bytes.reserve((*value)->size());
  for (const auto& element : **value) {
    auto byte = read_integer<std::uint8_t>(element, "u8");
    if (!byte) return fail(error(key, byte.error().message));
    bytes.push_back(*byte);
  }
  return bytes;
}

Result<bool> CommandArgs::required_bool(std::string_view key) const {
  auto value = required(key);
  if (!value) return error_of(value);
  if (!(*value)->is_boolean()) return fail(error(key, invalid_type_message(describe(**value), "a boolean")));
  return (*value)->get<bool>();
}

Result<std::optional<bool>> CommandArgs::optional_bool(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<bool>();
  if (!value->is_boolean()) return fail(error(key, invalid_type_message(describe(*value), "a boolean")));
  return std::optional<bool>(value->get<bool>());
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return fail(error(key, invalid_type_message(describe(*value), "a string")));
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<std::vector<std::pair<std::string, std::string>>>> CommandArgs::optional_string_pairs(
    std::string_view key) const {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::optional<Pairs>();
  if (!value->is_array()) return fail(error(key, invalid_type_message(describe(*value), "a sequence")));
  Pairs pairs;
  for (const auto& item : *value) {
    if (!item.is_array()) return fail(error(key, invalid_type_message(describe(item), "a tuple of size 2")));
    if (item.size() != 2) {
      return fail(error(key, "invalid length " + std::to_string(item.size()) + ", expected a tuple of size 2"));
    }
    for (const auto& part : item) {
      if (!part.is_string()) return fail(error(key, invalid_type_message(describe(part), "a string")));
    }
    pairs.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
  }
  return std::optional<Pairs>(std::move(pairs));
}

}  // namespace kelvo::shell
