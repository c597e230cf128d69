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

// The trusted comment of a release's package: minisign's default (the time of signing, the file's name, the
// pre-hashed mark) with the release's version, which the updater holds against the manifest's.
[[nodiscard]] std::string release_trusted_comment(std::string_view file_name, std::string_view version);

}  // namespace kelvo::release
