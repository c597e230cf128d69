#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace kelvo::util {

// A semantic version (SemVer 2.0.0): MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.METADATA].
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers after '-', split at '.'
  std::vector<std::string> build;        // identifiers after '+', split at '.'

  // Strict SemVer 2.0.0 syntax: no prefix, no surrounding blanks, no leading zeros in numeric parts,
  // no empty identifiers, identifiers of [0-9A-Za-z-], version numbers within 64 bits.
  [[nodiscard]] static Result<Version> parse(std::string_view text);

  // Canonical text, e.g. "1.2.3-beta.1+7".
  [[nodiscard]] std::string to_string() const;

  // Equal in every part, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
};

// Drops every leading lower-case 'v' ("vv1.0.0" -> "1.0.0"); an upper-case 'V' stays.
[[nodiscard]] std::string_view strip_leading_v(std::string_view text) noexcept;

// SemVer precedence (semver.org item 11): build metadata is ignored, so 1.0.0+a and 1.0.0+b are equivalent.
[[nodiscard]] std::strong_ordering compare_precedence(const Version& a, const Version& b) noexcept;

// A total order: precedence first, then build metadata. No build metadata ranks lowest; otherwise
// identifier by identifier, numeric ones by value (on equal value more leading zeros ranks higher) and
// below alphanumeric ones, alphanumeric ones in ASCII order, and a list that runs out first ranks lower.
// It is zero exactly when the two versions are equal.
[[nodiscard]] std::strong_ordering compare_including_build(const Version& a, const Version& b) noexcept;

}  // namespace kelvo::util
