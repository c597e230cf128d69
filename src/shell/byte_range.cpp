#include "shell/byte_range.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace kelvo::shell {
namespace {

std::string_view trimmed_range_text(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view bytes = "bytes";
  if (unit.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if ((unit[i] | 0x20) != bytes[i]) return false;
  }
  return true;
}

// Digits only; a number past what a size can hold reads as the largest, which no body reaches.
std::optional<std::size_t> position(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

ByteRange part(std::size_t first, std::size_t last, std::size_t size) {
  return {ByteRange::Kind::part, first, last - first + 1,
          "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)};
}

}  // namespace

ByteRange byte_range(std::string_view range, std::size_t size) {
  const ByteRange whole;
  const auto equals = range.find('=');
  if (equals == std::string_view::npos || !unit_is_bytes(trimmed_range_text(range.substr(0, equals)))) return whole;
  const std::string_view spec = trimmed_range_text(range.substr(equals + 1));
  // Several ranges would need a multipart answer: the whole body answers them, as the RFC allows.
  if (spec.find(',') != std::string_view::npos) return whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = spec.substr(0, dash), to = spec.substr(dash + 1);
  const ByteRange unsatisfiable{ByteRange::Kind::unsatisfiable, 0, 0, "bytes */" + std::to_string(size)};
  if (from.empty()) {
    // The last `to` bytes.
    const auto suffix = position(to);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    return part(*suffix >= size ? 0 : size - *suffix, size - 1, size);
  }
  const auto first = position(from);
  if (!first) return whole;
  std::size_t last = std::numeric_limits<std::size_t>::max();
  if (!to.empty()) {
    const auto given = position(to);
    if (!given || *given < *first) return whole;
    last = *given;
  }
  if (*first >= size) return unsatisfiable;
  return part(*first, last >= size ? size - 1 : last, size);
}

}  // namespace kelvo::shell
