/*
 * Checks a package against a minisign signature and public key, both given as Base64 of their
 * files. The PackageVerifier constructor decodes and parses the two texts and keeps any error for
 * finish to return. For a pre-hashed signature, update may feed the package in order as it
 * arrives; finish then completes that hash, or hashes the whole package itself. After that come
 * the signature over the package, the global signature over the trusted comment, and last the
 * release version named in that comment, which counts only once the comment is verified.
 */
#include "updater/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "util/base64.hpp"
#include "util/semver.hpp"
#include "util/utf8.hpp"

namespace kelvo::updater {
namespace {

constexpr char invalid_encoding[] = "Invalid encoding in minisign data";
constexpr char unsupported_algorithm[] = "This signature algorithm is not supported by this implementation";
constexpr char other_key[] = "The signature was created with a different key than the one provided";
constexpr char verification_failed[] = "The signature verification failed";

// The blank at the end belongs to the prefix, so a line without it is rejected as badly encoded.
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";
// Algorithm tags: "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash.
constexpr std::array<std::uint8_t, 2> legacy_tag = {'E', 'd'};
constexpr std::array<std::uint8_t, 2> prehashed_tag = {'E', 'D'};

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// The fields of a signature file as read, with nothing verified yet. The algorithm may hold an
// unknown tag, which users of this struct must reject. global_signature covers the bytes of
// `signature` followed by trusted_comment.
struct Signature {
  std::array<std::uint8_t, 2> algorithm{};
  KeyId key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

struct KeyAndSignature {
  PublicKey key;
  Signature signature;
};

std::unexpected<UpdaterError> check_failure(const char* text) {
  return updater_fail(UpdaterErrorKind::SignatureCheck, text);
}

// Base64 and then UTF-8, with the errors the page sees for either text.
UpdaterResult<std::string> decode_text(std::string_view base64_text) {
  auto bytes = util::base64_decode(base64_text);
  if (!bytes) return updater_fail(UpdaterErrorKind::Base64Text, std::move(bytes.error().message));
  std::string text(bytes->begin(), bytes->end());
  if (!util::is_valid_utf8(text)) {
    return updater_fail(
        UpdaterErrorKind::SignatureText,
        "The signature " + std::string(base64_text) +
            " could not be decoded, please check if it is a valid base64 string. The signature "
            "must be the contents of the `.sig` file produced by the application bundler, as a "
            "string.");
  }
  return text;
}

// The first `count` lines; like minisign, a line ends at "\n" and loses any "\r" before it.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  // The views point into `text`, which must outlive them. Fewer than `count` lines come back when
  // the text runs out, and the parsers take that as an encoding error. Text ending in "\n" yields
  // one more, empty line: "a\n" with a count of 2 gives "a" and "".
  std::vector<std::string_view> lines;
  while (lines.size() < count) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A Base64 line of a minisign file holding exactly N bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fixed_bytes(std::string_view line) {
  const auto bytes = util::base64_decode(line);
  // The exact size is what makes the fixed offsets in the parsers valid, so a longer line is
  // refused as well as a shorter one.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> result{};
  std::copy(bytes->begin(), bytes->end(), result.begin());
  return result;
}

// An untrusted comment line, then "Ed", the 8-byte key id and the 32-byte key in Base64.
UpdaterResult<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = first_lines(text, 2);
  if (lines.size() < 2) return check_failure(invalid_encoding);
  // 2 + 8 + 32 = 42 bytes: the tag at 0, the key id at 2 and the key at 10.
  const auto bytes = fixed_bytes<2 + 8 + crypto_sign_PUBLICKEYBYTES>(lines[1]);
  if (!bytes) return check_failure(invalid_encoding);
  // A key carries the "Ed" tag even when the signatures made with it are pre-hashed; "ED" appears
  // only in signatures.
  if (!std::equal(legacy_tag.begin(), legacy_tag.end(), bytes->begin()))
    return check_failure(unsupported_algorithm);
  PublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

// An untrusted comment line; the algorithm tag, key id and signature in Base64; "trusted comment: " and
// the comment; the global signature over signature and comment in Base64.
UpdaterResult<Signature> parse_signature(std::string_view text) {
  const auto lines = first_lines(text, 4);
  if (lines.size() < 4) return check_failure(invalid_encoding);
  // 2 + 8 + 64 = 74 bytes, laid out like the key line with the signature at offset 10.
  const auto bytes = fixed_bytes<2 + 8 + crypto_sign_BYTES>(lines[1]);
  if (!bytes || !lines[2].starts_with(trusted_comment_prefix)) return check_failure(invalid_encoding);
  const auto global = fixed_bytes<crypto_sign_BYTES>(lines[3]);
  if (!global) return check_failure(invalid_encoding);
  Signature signature;
  // The tag is copied without a check; signature_trusted_comment and PackageVerifier::finish each
  // compare it with the two known ones.
  std::copy_n(bytes->begin(), 2, signature.algorithm.begin());
  std::copy_n(bytes->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(bytes->begin() + 10, signature.signature.size(), signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(trusted_comment_prefix.size()));
  signature.global_signature = *global;
  return signature;
}

// The public key is read before the signature: a bad key is reported even when the signature is bad too.
UpdaterResult<KeyAndSignature> read_texts(std::string_view signature_text, std::string_view pubkey_text) {
  const auto key_text = decode_text(pubkey_text);
  if (!key_text) return error_of(key_text);
  auto key = parse_public_key(*key_text);
  if (!key) return error_of(key);
  const auto signature_file = decode_text(signature_text);
  if (!signature_file) return error_of(signature_file);
  auto signature = parse_signature(*signature_file);
  if (!signature) return error_of(signature);
  return KeyAndSignature{*key, std::move(*signature)};
}

bool ed25519_verifies(std::span<const std::uint8_t, crypto_sign_BYTES> signature,
                      std::span<const std::uint8_t> message, const PublicKey& key) {
  // libsodium returns 0 for a valid signature and -1 otherwise.
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

// A verified trusted comment that names a release must name the announced one.
UpdaterResult<void> check_signed_release(std::string_view trusted_comment, std::string_view release_version) {
  const auto named = signed_release_version(trusted_comment);
  // A comment without a version field is accepted, as is any comment when the caller gives no
  // release version.
  if (!named || release_version.empty()) return {};
  const auto version = util::Version::parse(util::strip_leading_v(*named));
  // The comparison is between canonical texts, so a comment naming "v1.2.0" matches "1.2.0".
  // release_version must itself come without a "v", or nothing matches. A named version that does
  // not parse is refused.
  if (version && version->to_string() == release_version) return {};
  return updater_fail(UpdaterErrorKind::SignatureCheck, "The package is signed for version " + std::string(*named) +
                                                            ", not for the announced version " +
                                                            std::string(release_version));
}

}  // namespace

// Takes the decoded text of the signature file, not its Base64. No key is involved, so the comment
// comes back unverified.
UpdaterResult<std::string> signature_trusted_comment(std::string_view signature_file) {
  auto signature = parse_signature(signature_file);
  if (!signature) return error_of(signature);
  if (signature->algorithm != legacy_tag && signature->algorithm != prehashed_tag) {
    return check_failure(unsupported_algorithm);
  }
  return std::move(signature->trusted_comment);
}

// Fields are separated by tabs and the first match wins: "file:a.exe\tversion:1.2.0" gives
// "1.2.0". A bare "version:" gives an empty view rather than nullopt. The view points into the
// argument.
std::optional<std::string_view> signed_release_version(std::string_view trusted_comment) {
  constexpr std::string_view field = "version:";
  while (!trusted_comment.empty()) {
    const auto tab = trusted_comment.find('\t');
    const std::string_view part = trusted_comment.substr(0, tab);
    if (part.starts_with(field)) return part.substr(field.size());
    if (tab == std::string_view::npos) break;
    trusted_comment.remove_prefix(tab + 1);
  }
  return std::nullopt;
}

struct PackageVerifier::State {
  // Starts as an error, so a state whose texts were never read cannot pass finish.
  UpdaterResult<KeyAndSignature> texts = std::unexpected(UpdaterError{});
  std::string release_version;
  bool prehashed = false;
  // Set while the hash state holds exactly the chunks given so far.
  bool streaming = true;
  // Compared with the package size in finish to tell whether the chunks covered all of it.
  std::uint64_t hashed_bytes = 0;
  crypto_generichash_blake2b_state hash;
};

PackageVerifier::PackageVerifier(std::string_view signature_text, std::string_view pubkey_text,
                                 std::string_view release_version)
    : state_(std::make_unique<State>()) {
  // A failure here is not thrown; it waits in `texts` until finish returns it.
  state_->texts = read_texts(signature_text, pubkey_text);
  state_->release_version = release_version;
  // Picks the fastest BLAKE2b and Ed25519 code for this processor; safe to call from any thread, any time.
  if (sodium_init() < 0 && state_->texts) {
    // An earlier error from the texts is kept in preference to this one. prehashed stays false, so
    // update does nothing and finish returns the stored error.
    state_->texts = check_failure(verification_failed);
    return;
  }
  // Stays false for an "Ed" signature, which is checked over the whole package at once, leaving
  // nothing to do per chunk.
  state_->prehashed = state_->texts && state_->texts->signature.algorithm == prehashed_tag;
  if (state_->prehashed)
    crypto_generichash_blake2b_init(&state_->hash, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it.
PackageVerifier::PackageVerifier(PackageVerifier&&) noexcept = default;
PackageVerifier& PackageVerifier::operator=(PackageVerifier&&) noexcept = default;
PackageVerifier::~PackageVerifier() = default;

// PackageReceiver starts its hashing thread only when this is true.
bool PackageVerifier::hashes_chunks() const { return state_->prehashed; }

// Chunks must come in package order without gaps or repeats. The state has no lock, so calls must
// not overlap each other or finish; PackageReceiver joins its thread first. Once finish has closed
// the hash, further chunks are ignored.
void PackageVerifier::update(std::span<const std::uint8_t> chunk) {
  if (!state_->prehashed || !state_->streaming || chunk.empty()) return;
  crypto_generichash_blake2b_update(&state_->hash, chunk.data(), chunk.size());
  state_->hashed_bytes += chunk.size();
}

UpdaterResult<void> PackageVerifier::finish(std::span<const std::uint8_t> whole_package) {
  State& state = *state_;
  if (!state.texts) return error_of(state.texts);
  const auto& [key, signature] = *state.texts;
  if (signature.algorithm != legacy_tag && signature.algorithm != prehashed_tag) {
    return check_failure(unsupported_algorithm);
  }
  // A differing key id gets its own message, which tells a wrong key from a damaged package.
  if (signature.key_id != key.key_id) return check_failure(other_key);

  if (state.prehashed) {
    std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest{};
    // With no chunks fed, 0 differs from the size of a non-empty package and everything is hashed
    // here. Only the count is compared, so the chunks must have been the same bytes as
    // whole_package.
    if (!state.streaming || state.hashed_bytes != whole_package.size()) {
      crypto_generichash_blake2b(digest.data(), digest.size(), whole_package.data(), whole_package.size(),
                                 nullptr, 0);
    } else {
      crypto_generichash_blake2b_final(&state.hash, digest.data(), digest.size());
      // Finalizing uses up the hash state, so a second call has to take the branch that hashes the
      // whole package.
      state.streaming = false;
    }
    // The signed message is the 64-byte digest, not the package.
    if (!ed25519_verifies(signature.signature, digest, key)) return check_failure(verification_failed);
  } else if (!ed25519_verifies(signature.signature, whole_package, key)) {
    return check_failure(verification_failed);
  }

  // Rebuilds the message of the global signature: 64 signature bytes, then the comment without its
  // prefix. A 20-byte comment makes 84 bytes. Including the signature ties the comment to this
  // package, so one taken from another signature file fails.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verifies(signature.global_signature, signed_comment, key))
    return check_failure(verification_failed);
  return check_signed_release(signature.trusted_comment, state.release_version);
}

// One-shot form for a package already in memory: update is never called, so finish does the
// hashing.
UpdaterResult<void> check_package_signature(std::span<const std::uint8_t> package, std::string_view signature_text,
                                            std::string_view pubkey_text, std::string_view release_version) {
  PackageVerifier verifier(signature_text, pubkey_text, release_version);
  return verifier.finish(package);
}

}  // namespace kelvo::updater
