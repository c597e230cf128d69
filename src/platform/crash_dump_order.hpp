#pragma once

// The order of crash dumps, oldest first, whatever the clock did between two crashes: each dump's name
// carries a sequence number one above the highest among the dumps already there,
// "kelvo-crash-<sequence>-<UTC time>-<process>.dmp"; the time is for the reader only. Dumps named by their
// time alone (before sequence numbers) count as older than any numbered one, and among themselves go by
// name. Nothing here allocates: the crash handler uses it.

#include <cstdint>
#include <string_view>

namespace kelvo::platform {

inline constexpr std::wstring_view crash_dump_prefix = L"kelvo-crash-";

// The sequence number in a dump's file name; 0 when it has none.
[[nodiscard]] std::uint64_t crash_dump_sequence(std::wstring_view file_name) noexcept;

// Whether dump `a` was written before dump `b`.
[[nodiscard]] bool crash_dump_written_before(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace kelvo::platform
