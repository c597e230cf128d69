/*
 * Builds the four lines of a minisign signature file in memory. The content is hashed, the hash is
 * signed, and that signature together with the trusted comment is signed again, so the second
 * signature depends on the first. Both use the same secret key.
 */
#include "release/sign_file.hpp"

#include <sodium.h>

#include <chrono>
#include <vector>

#include "util/base64.hpp"

namespace kelvo::release {

Result<std::string> signature_file(std::span<const std::uint8_t> content, const KeyPair& pair,
                                   std::string_view trusted_comment) {
  // A line break would push the rest of the comment onto the line where readers expect the global
  // signature.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    return fail("the trusted comment must be a single line");
  }
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest{};
  crypto_generichash_blake2b(digest.data(), digest.size(), content.data(), content.size(), nullptr, 0);

  std::vector<std::uint8_t> line = {'E', 'D'};
  line.insert(line.end(), pair.key_id.begin(), pair.key_id.end());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), pair.secret_key.data());
  line.insert(line.end(), signature.begin(), signature.end());

  // The global signature covers the 64 raw signature bytes followed by the comment text, without
  // the mark or the key id. A comment moved to another signature therefore no longer verifies.
  std::vector<std::uint8_t> signed_comment(signature.begin(), signature.end());
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(),
                       pair.secret_key.data());

  return "untrusted comment: signature from kelvo-release secret key " + key_id_text(pair.key_id) + "\n" +
         util::base64_encode(line) + "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         util::base64_encode(global) + "\n";
}

// Fields are separated by tabs, for example "timestamp:1700000000", "file:Kelvo-1.2.0-setup.exe",
// "version:1.2.0", "hashed". Name and version go in unaltered, so a line break in either makes
// signature_file refuse the result.
std::string release_trusted_comment(std::string_view file_name, std::string_view version) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return "timestamp:" + std::to_string(seconds) + "\tfile:" + std::string(file_name) + "\tversion:" +
         std::string(version) + "\thashed";
}

}  // namespace kelvo::release
