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

class CommandArgs {
 public:
  CommandArgs(const nlohmann::json& args, std::string_view command) : args_(args), command_(command) {}

  [[nodiscard]] Result<std::int32_t> required_i32(std::string_view key) const;
  [[nodiscard]] Result<std::uint32_t> required_u32(std::string_view key) const;
  [[nodiscard]] Result<std::string> required_string(std::string_view key) const;
  [[nodiscard]] Result<const nlohmann::json*> required(std::string_view key) const;
  [[nodiscard]] Result<std::vector<std::string>> required_string_list(std::string_view key) const;
  // A sequence of integers 0 to 255.
  [[nodiscard]] Result<std::vector<std::uint8_t>> required_bytes(std::string_view key) const;
  [[nodiscard]] Result<bool> required_bool(std::string_view key) const;
  [[nodiscard]] Result<double> required_f64(std::string_view key) const;

  // Absent and null both read as not given.
  [[nodiscard]] Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  [[nodiscard]] Result<std::optional<double>> optional_f64(std::string_view key) const;
  [[nodiscard]] Result<std::optional<bool>> optional_bool(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // An array of two-string arrays, such as [["Accept", "text/plain"]].
  [[nodiscard]] Result<std::optional<std::vector<std::pair<std::string, std::string>>>> optional_string_pairs(
      std::string_view key) const;
  [[nodiscard]] const nlohmann::json* optional(std::string_view key) const;

  // The failure text for `key` with `reason`.
  [[nodiscard]] std::string error(std::string_view key, std::string_view reason) const;

 private:
  template <class Integer>
  [[nodiscard]] Result<Integer> required_integer(std::string_view key, std::string_view expected) const;

  const nlohmann::json& args_;
  std::string_view command_;
};

}  // namespace kelvo::shell
