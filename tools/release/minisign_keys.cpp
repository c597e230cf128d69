/*
 * Builds and reads the text files of a minisign key pair, with libsodium supplying keys, hashing
 * and the password stream. Writing and reading a secret key share one fixed binary layout: writing
 * fills it and XORs its tail with a scrypt stream, while reading decodes it, applies the same XOR
 * and accepts the key only when the checksum and the public half agree. The salt and scrypt limits
 * must be in the buffer before the password is applied, since they are taken from there.
 */
#include "release/minisign_keys.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/base64.hpp"

namespace kelvo::release {
namespace {

// This tag opens both the public and the secret key bytes and is also part of the checksum's
// input.
constexpr std::array<std::uint8_t, 2> signature_algorithm = {'E', 'd'};
constexpr std::array<std::uint8_t, 2> scrypt_kdf = {'S', 'c'};
constexpr std::array<std::uint8_t, 2> no_kdf = {0, 0};
constexpr std::array<std::uint8_t, 2> checksum_algorithm = {'B', '2'};

// The strongest scrypt limits of libsodium, as minisign uses for the keys it makes.
constexpr std::uint64_t kdf_opslimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr std::uint64_t kdf_memlimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

// The secret key file's binary layout, in file order.
constexpr std::size_t salt_bytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t checksum_bytes = 32;
// Three two-byte tags open the layout: the signature algorithm at 0, the key derivation at 2 and
// the checksum algorithm at 4.
constexpr std::size_t kdf_alg_at = 2;
constexpr std::size_t chk_alg_at = 4;
constexpr std::size_t salt_at = 6;
// Each offset builds on the one before. With libsodium's 32-byte salt they come to 38, 46, 54, 62
// and 126, and the whole is 158 bytes, so changing one field's size moves everything after it.
constexpr std::size_t opslimit_at = salt_at + salt_bytes;
constexpr std::size_t memlimit_at = opslimit_at + 8;
constexpr std::size_t key_id_at = memlimit_at + 8;  // from here on the bytes are encrypted
constexpr std::size_t secret_key_at = key_id_at + 8;
constexpr std::size_t checksum_at = secret_key_at + 64;
constexpr std::size_t secret_file_bytes = checksum_at + checksum_bytes;

constexpr char not_a_secret_key[] = "the secret key file is not a secret key file of minisign's format";

// Writes the lowest byte first whatever the machine's own byte order. `out` must already reach
// eight bytes past `at`, because nothing is resized here.
void put_le64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Starts at the highest byte and shifts down to the lowest: the bytes 01 02 followed by six zeros
// give 0x0201, which is 513. The decrement inside the condition lets the unsigned index reach 0
// without wrapping in the body.
std::uint64_t get_le64(const std::vector<std::uint8_t>& in, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = value << 8 | in[at + i];
  return value;
}

// BLAKE2b-256 over the algorithm, the key id and the secret key: tells a wrong password from a right one.
std::array<std::uint8_t, checksum_bytes> checksum(const KeyPair& pair) {
  std::vector<std::uint8_t> input(signature_algorithm.begin(), signature_algorithm.end());
  input.insert(input.end(), pair.key_id.begin(), pair.key_id.end());
  input.insert(input.end(), pair.secret_key.begin(), pair.secret_key.end());
  std::array<std::uint8_t, checksum_bytes> out{};
  // The null key of length 0 selects the unkeyed hash.
  crypto_generichash(out.data(), out.size(), input.data(), input.size(), nullptr, 0);
  // The input holds a copy of the secret key, so it is wiped before the vector gives its memory
  // back.
  sodium_memzero(input.data(), input.size());
  return out;
}

// XORs the encrypted part of the file bytes with the scrypt stream of the password.
Result<void> apply_password(std::vector<std::uint8_t>& bytes, const std::string& password) {
  // From offset 54 to the end this is 104 bytes: the key id, the secret key and the checksum.
  std::vector<std::uint8_t> stream(secret_file_bytes - key_id_at);
  // The limits come from the file bytes and not from the constants above, so a key written with
  // other limits still opens. The same salt, limits and password give the same stream, and XORing
  // twice restores the bytes, so this one function both encrypts and decrypts.
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                         bytes.data() + salt_at, get_le64(bytes, opslimit_at),
                                         static_cast<std::size_t>(get_le64(bytes, memlimit_at))) != 0) {
    return fail("the password could not be applied (scrypt needs more memory than the system gives)");
  }
  for (std::size_t i = 0; i < stream.size(); ++i) bytes[key_id_at + i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return {};
}

// Decodes the second line of the file and checks its length and tags; later lines are ignored. The
// returned bytes may still be encrypted, and their checksum has not been looked at.
Result<std::vector<std::uint8_t>> secret_file_bytes_of(std::string_view file_text) {
  const std::size_t end = file_text.find('\n');
  if (!file_text.starts_with("untrusted comment:") || end == std::string_view::npos) return fail(not_a_secret_key);
  std::string_view line = file_text.substr(end + 1);
  // Without a second newline find() gives npos and the rest of the text is taken, so a missing
  // final line break does no harm.
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto bytes = util::base64_decode(line);
  // The size test comes first, so the tag comparisons and the callers' fixed offsets stay inside
  // the buffer.
  if (!bytes || bytes->size() != secret_file_bytes ||
      !std::equal(signature_algorithm.begin(), signature_algorithm.end(), bytes->begin()) ||
      !std::equal(checksum_algorithm.begin(), checksum_algorithm.end(), bytes->begin() + chk_alg_at)) {
    return fail(not_a_secret_key);
  }
  // This gets its own message because everything else about the file has the right form.
  const auto kdf = std::span(*bytes).subspan(kdf_alg_at, 2);
  if (!std::ranges::equal(kdf, scrypt_kdf) && !std::ranges::equal(kdf, no_kdf)) {
    return fail("the secret key file names a key derivation this tool does not know");
  }
  return std::move(*bytes);
}

}  // namespace

Result<KeyPair> make_key_pair() {
  // sodium_init() may be called repeatedly: it returns 1 when the library is already set up, and
  // only a negative result is a failure.
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  KeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  // The id is random and not derived from the key, so it cannot be recomputed from the public key
  // later.
  randombytes_buf(pair.key_id.data(), pair.key_id.size());
  return pair;
}

std::string key_id_text(const KeyId& key_id) {
  // minisign reads the id as a little-endian number and prints it most significant digit first.
  std::string text;
  // Walks from the last byte to the first: an id of the bytes 01 02 03 04 05 06 07 08 gives
  // "0807060504030201".
  for (std::size_t i = key_id.size(); i-- > 0;) {
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", key_id[i]);
    text += digits;
  }
  return text;
}

std::string public_key_file(const KeyPair& pair) {
  // The encoded bytes are 2 of tag, 8 of key id and 32 of key, 42 in all.
  std::vector<std::uint8_t> bytes(signature_algorithm.begin(), signature_algorithm.end());
  bytes.insert(bytes.end(), pair.key_id.begin(), pair.key_id.end());
  bytes.insert(bytes.end(), pair.public_key.begin(), pair.public_key.end());
  return "untrusted comment: minisign public key " + key_id_text(pair.key_id) + "\n" + util::base64_encode(bytes) +
         "\n";
}

// Only a missing password selects the unencrypted form; one that is present but empty still
// encrypts.
Result<std::string> secret_key_file(const KeyPair& pair, const std::optional<std::string>& password) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  // Filled with zeros, so without a password the salt and both limits stay zero.
  std::vector<std::uint8_t> bytes(secret_file_bytes, 0);
  std::ranges::copy(signature_algorithm, bytes.begin());
  std::ranges::copy(password ? scrypt_kdf : no_kdf, bytes.begin() + kdf_alg_at);
  std::ranges::copy(checksum_algorithm, bytes.begin() + chk_alg_at);
  if (password) {
    randombytes_buf(bytes.data() + salt_at, salt_bytes);
    put_le64(bytes, opslimit_at, kdf_opslimit);
    put_le64(bytes, memlimit_at, kdf_memlimit);
  }
  std::ranges::copy(pair.key_id, bytes.begin() + key_id_at);
  std::ranges::copy(pair.secret_key, bytes.begin() + secret_key_at);
  // The checksum is computed over the plain key and lies in the part that gets encrypted, so it
  // must be in place before the password is applied.
  std::ranges::copy(checksum(pair), bytes.begin() + checksum_at);
  if (password) {
    if (auto applied = apply_password(bytes, *password); !applied) return error_of(applied);
  }
  std::string text = std::string("untrusted comment: minisign ") + (password ? "encrypted " : "") +
                     "secret key\n" + util::base64_encode(bytes) + "\n";
  // In the unencrypted form this buffer holds the secret key in the clear.
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

Result<bool> secret_key_is_encrypted(std::string_view file_text) {
  auto bytes = secret_file_bytes_of(file_text);
  if (!bytes) return error_of(bytes);
  // secret_file_bytes_of lets through only the two known derivation tags, so anything but scrypt
  // here means no password.
  const bool encrypted = std::equal(scrypt_kdf.begin(), scrypt_kdf.end(), bytes->begin() + kdf_alg_at);
  sodium_memzero(bytes->data(), bytes->size());
  return encrypted;
}

// A password given for an unencrypted key is ignored. The text form is checked first, then the
// password, then the checksum, and last the agreement of the two key halves.
Result<KeyPair> read_secret_key_file(std::string_view file_text, const std::optional<std::string>& password) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  auto bytes = secret_file_bytes_of(file_text);
  if (!bytes) return error_of(bytes);
  const bool encrypted = std::equal(scrypt_kdf.begin(), scrypt_kdf.end(), bytes->begin() + kdf_alg_at);
  if (encrypted) {
    if (!password) return fail("the secret key is encrypted: a password is needed");
    // A wrong password does not fail here: the XOR just yields wrong bytes, which the checksum
    // below shows up.
    if (auto applied = apply_password(*bytes, *password); !applied) return error_of(applied);
  }
  KeyPair pair;
  std::copy_n(bytes->begin() + key_id_at, pair.key_id.size(), pair.key_id.begin());
  std::copy_n(bytes->begin() + secret_key_at, pair.secret_key.size(), pair.secret_key.begin());
  // The public key has no field of its own in the file; it is the last 32 of the secret key's 64
  // bytes.
  std::copy_n(pair.secret_key.begin() + 32, pair.public_key.size(), pair.public_key.begin());
  const auto expected = checksum(pair);
  const auto stored = std::span(*bytes).subspan(checksum_at, checksum_bytes);
  // The minisign tool leaves the checksum of an unencrypted key zero.
  const bool matches = std::ranges::equal(expected, stored) ||
                       (!encrypted && std::ranges::all_of(stored, [](std::uint8_t b) { return b == 0; }));
  sodium_memzero(bytes->data(), bytes->size());
  // Damage to the encrypted part gives the same mismatch as a wrong password, so it is reported
  // this way too.
  if (!matches && encrypted) return fail("wrong password for this secret key");
  // The key's second half is the public key its seed makes; anything else is a damaged file.
  std::array<std::uint8_t, 32> derived{};
  // libsodium always writes a secret key as well; only the derived public half is compared.
  std::array<std::uint8_t, 64> unused{};
  crypto_sign_seed_keypair(derived.data(), unused.data(), pair.secret_key.data());
  sodium_memzero(unused.data(), unused.size());
  if (!matches || derived != pair.public_key) return fail("the secret key file is damaged");
  return pair;
}

}  // namespace kelvo::release
