#pragma once

// Whether a file can be a database of the engine's profile stores, from its first bytes and its size alone:
// cheap enough to run on every store at every start, and it finds what the engine meets after a crash or a
// full disk (a file cut short, overwritten, or never written past its first bytes).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvo::shell {

inline constexpr std::size_t sqlite_header_size = 100;

// Why a file whose first bytes are `header` (up to sqlite_header_size of them) and whose size is
// `file_size` is not a database; none when it can be one. An empty file is an empty database.
[[nodiscard]] std::optional<std::string> sqlite_header_fault(std::span<const std::uint8_t> header,
                                                             std::uintmax_t file_size);

}  // namespace kelvo::shell
