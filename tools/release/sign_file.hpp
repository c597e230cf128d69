#pragma once

// Signatures in the minisign signature file form, always pre-hashed ("ED": Ed25519 over the file's
// BLAKE2b-512 hash), with the trusted comment covered by the global signature.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "release/minisign_keys.hpp"

namespace kelvo::release {

// The signature file text for `content`. The trusted comment must be one line.
[[nodiscard]] Result<std::string> signature_file(std::span<const std::uint8_t> content, const KeyPair& pair,
                                                 std::string_view trusted_comment);

// minisign's default trusted comment: the time of signing, the file's name and the pre-hashed mark.
[[nodiscard]] std::string default_trusted_comment(std::string_view file_name);

}  // namespace kelvo::release
