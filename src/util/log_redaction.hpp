#pragma once

// What never reaches a log: the user name and password of any URL in a record (proxy credentials), and the
// run's secrets (the invoke key), replaced before a record is written anywhere.

#include <string>
#include <string_view>

namespace kelvo::util {

inline constexpr std::string_view redacted = "[redacted]";

// Registers a secret whose every occurrence in later records is replaced. Empty texts are ignored; a few
// secrets are kept, the oldest are forgotten past that.
void keep_out_of_log(std::string secret);

// `text` with the user information of every `scheme://user:password@host` replaced and the registered
// secrets removed.
[[nodiscard]] std::string redact_log_text(std::string_view text);

}  // namespace kelvo::util
