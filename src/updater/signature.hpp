#pragma once

// Acceptance of an update package: its minisign signature must verify against the configured public key.
// Both texts are Base64 of the minisign files: the public key file, and the signature file made by the
// bundler when it signs the package. A signature whose trusted comment names a release ("version:1.2.3",
// as the release tool writes it) is accepted only for that release, so a host cannot offer an older signed
// package as a newer version; one that names none (plain `minisign -S`) is accepted for any.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/updater_error.hpp"

namespace kelvo::updater {

// Verifies one package as it arrives. It is made before the download starts, so a pre-hashed signature
// lets each chunk go through the hash on arrival and the end needs no second pass over the package.
// Making it never fails: a bad key or signature text is kept and reported by finish(), in the same order
// and with the same text as check_package_signature.
class PackageVerifier {
 public:
  // `release_version` is the announced version (canonical); empty when the caller knows of none.
  PackageVerifier(std::string_view signature_text, std::string_view pubkey_text,
                  std::string_view release_version = {});
  PackageVerifier(PackageVerifier&&) noexcept;
  PackageVerifier& operator=(PackageVerifier&&) noexcept;
  ~PackageVerifier();

  // Whether update() does any work: only for a well-formed pre-hashed signature.
  [[nodiscard]] bool hashes_chunks() const;

  // The next chunk of the package, in order.
  void update(std::span<const std::uint8_t> chunk);

  // The verdict over the whole package. When the chunks given to update() add up to the package's size
  // they are taken to be the package (the caller's promise); otherwise the package is hashed here.
  [[nodiscard]] UpdaterResult<void> finish(std::span<const std::uint8_t> whole_package);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The one-shot form: Base64Text, SignatureText or SignatureCheck on failure.
[[nodiscard]] UpdaterResult<void> check_package_signature(std::span<const std::uint8_t> package,
                                                          std::string_view signature_text,
                                                          std::string_view pubkey_text,
                                                          std::string_view release_version = {});

// The trusted comment of a minisign signature file's text (not Base64). SignatureCheck when the text is no
// signature file (a key file, say); the signature itself is not verified here.
[[nodiscard]] UpdaterResult<std::string> signature_trusted_comment(std::string_view signature_file);

// The release a trusted comment names: the value of its tab-separated "version:" field, if any.
[[nodiscard]] std::optional<std::string_view> signed_release_version(std::string_view trusted_comment);

}  // namespace kelvo::updater
