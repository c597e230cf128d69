#pragma once

// Reading a page command's argument object. Every failure has the one form pages see:
//   invalid args `code` for command `exit`: command exit missing required key code

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::shell {

// How one argument's JSON value becomes a T: `read` gives the value or the reason it is none, which pages
// see after the argument's name. A type the pages send gets its reader once, beside the type.
template <class T>
struct ArgumentValue;

template <>
struct ArgumentValue<std::int32_t> {
  static Result<std::int32_t> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<std::uint32_t> {
  static Result<std::uint32_t> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<std::uint64_t> {
  static Result<std::uint64_t> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<double> {
  static Result<double> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<bool> {
  static Result<bool> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<std::string> {
  static Result<std::string> read(const nlohmann::json& value);
};
template <>
struct ArgumentValue<std::vector<std::string>> {
  static Result<std::vector<std::string>> read(const nlohmann::json& value);
};
// A sequence of integers 0 to 255.
template <>
struct ArgumentValue<std::vector<std::uint8_t>> {
  static Result<std::vector<std::uint8_t>> read(const nlohmann::json& value);
};
// An array of two-string arrays, such as [["Accept", "text/plain"]].
template <>
struct ArgumentValue<std::vector<std::pair<std::string, std::string>>> {
  static Result<std::vector<std::pair<std::string, std::string>>> read(const nlohmann::json& value);
};
// Any value at all, as the page sent it; it lives as long as the call's arguments.
template <>
struct ArgumentValue<const nlohmann::json*> {
  static Result<const nlohmann::json*> read(const nlohmann::json& value) { return &value; }
};

class CommandArgs {
 public:
  CommandArgs(const nlohmann::json& args, std::string_view command) : args_(args), command_(command) {}

  // The argument `key` read as a T; a missing or null one is an error.
  template <class T>
  [[nodiscard]] Result<T> required(std::string_view key) const {
    auto value = present(key);
    if (!value) return error_of(value);
    return checked(key, ArgumentValue<T>::read(**value));
  }

  // The same for an argument that may be left out: absent and null both read as not given.
  template <class T>
  [[nodiscard]] Result<std::optional<T>> optional(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return std::optional<T>();
    auto read = checked(key, ArgumentValue<T>::read(*value));
    if (!read) return error_of(read);
    return std::optional<T>(std::move(*read));
  }

  // The argument `key` as the page sent it, or null when it is absent or null.
  [[nodiscard]] const nlohmann::json* find(std::string_view key) const;
  // The same, with the page's error for a missing argument.
  [[nodiscard]] Result<const nlohmann::json*> present(std::string_view key) const;

  // The failure text for `key` with `reason`.
  [[nodiscard]] std::string error(std::string_view key, std::string_view reason) const;
  [[nodiscard]] std::string_view command() const { return command_; }

 private:
  template <class T>
  [[nodiscard]] Result<T> checked(std::string_view key, Result<T> read) const {
    if (!read) return fail(error(key, read.error().message));
    return read;
  }

  const nlohmann::json& args_;
  std::string_view command_;
};

}  // namespace kelvo::shell
