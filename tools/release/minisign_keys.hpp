#pragma once

// The maker's key pair in the minisign file forms: a public key file (an untrusted comment line and
// Base64 of "Ed", the key id and the 32-byte key) and a secret key file whose key bytes are either stored
// as they are or encrypted with a password through scrypt, as the minisign tool does.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

using KeyId = std::array<std::uint8_t, 8>;

struct KeyPair {
  KeyId key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};  // the Ed25519 seed followed by the public key
};

// A fresh pair from the system's random source.
[[nodiscard]] Result<KeyPair> make_key_pair();

// The key id as minisign shows it: 16 upper-case hexadecimal digits.
[[nodiscard]] std::string key_id_text(const KeyId& key_id);

[[nodiscard]] std::string public_key_file(const KeyPair& pair);

// Without a password the key bytes are stored unencrypted (minisign's -W form).
[[nodiscard]] Result<std::string> secret_key_file(const KeyPair& pair, const std::optional<std::string>& password);

// Whether reading the secret key file needs a password.
[[nodiscard]] Result<bool> secret_key_is_encrypted(std::string_view file_text);

// Reads a secret key file; a wrong password shows as a checksum that does not match.
[[nodiscard]] Result<KeyPair> read_secret_key_file(std::string_view file_text,
                                                   const std::optional<std::string>& password);

}  // namespace kelvo::release
