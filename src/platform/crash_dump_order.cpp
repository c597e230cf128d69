#include "platform/crash_dump_order.hpp"

namespace kelvo::platform {

std::uint64_t crash_dump_sequence(std::wstring_view file_name) noexcept {
  if (!file_name.starts_with(crash_dump_prefix)) return 0;
  const std::wstring_view rest = file_name.substr(crash_dump_prefix.size());
  // A time-named dump starts with its date, whose digits run into a "T" rather than a "-".
  constexpr std::size_t max_digits = 19;  // fits 64 bits
  std::uint64_t sequence = 0;
  std::size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= L'0' && rest[digits] <= L'9'; ++digits) {
    if (digits == max_digits) return 0;
    sequence = sequence * 10 + static_cast<std::uint64_t>(rest[digits] - L'0');
  }
  if (digits == 0 || digits == rest.size() || rest[digits] != L'-') return 0;
  return sequence;
}

bool crash_dump_written_before(std::wstring_view a, std::wstring_view b) noexcept {
  const std::uint64_t sequence_a = crash_dump_sequence(a), sequence_b = crash_dump_sequence(b);
  if (sequence_a != sequence_b) return sequence_a < sequence_b;
  return a < b;
}

}  // namespace kelvo::platform
