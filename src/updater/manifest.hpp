#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "util/error.hpp"
#include "util/rfc3339.hpp"
#include "util/semver.hpp"
#include "net/url.hpp"

namespace kelvo::updater {

// Where an update package is and how it is signed (Base64 of a minisign signature file).
struct ReleasePackage {
  net::Url url;
  std::string signature;

  friend bool operator==(const ReleasePackage&, const ReleasePackage&) = default;
};

// Packages by platform key, compared exactly.
using PlatformPackages = std::map<std::string, ReleasePackage, std::less<>>;

// The update manifest an endpoint serves.
struct Manifest {
  util::Version version;  // without the leading "v" characters it may be written with
  std::optional<std::string> notes;
  std::optional<util::DateTime> pub_date;
  // Map form (`platforms`), or the flat form's one package for every platform.
  std::variant<PlatformPackages, ReleasePackage> packages;
};

// How deep a manifest may nest arrays and objects, the document itself being level 1: far beyond any real
// one, and shallow enough that copying or writing the document (which recurses) is harmless.
inline constexpr std::size_t max_manifest_depth = 128;

// Parses the body of an endpoint's answer into a document, refusing one that nests deeper than
// max_manifest_depth before it is parsed. The failure text is the reason alone.
[[nodiscard]] Result<nlohmann::ordered_json> parse_manifest_body(std::string_view body);

// Reads a parsed manifest document. Members are read in document order (hence ordered_json) and the first
// failure is the one reported; unknown members are ignored and optional ones given as null count as absent.
[[nodiscard]] Result<Manifest> read_manifest(const nlohmann::ordered_json& document);

// The document of `manifest` as an endpoint serves it, which read_manifest reads back to the same manifest:
// "version" (without a leading "v"), "notes" and "pub_date" when present, then "platforms" (each entry
// "signature" and "url") or the flat form's "url" and "signature". Fails only for a date RFC 3339 cannot
// write.
[[nodiscard]] Result<nlohmann::ordered_json> write_manifest_json(const Manifest& manifest);

// A one-line account of a manifest for diagnostic records.
[[nodiscard]] std::string describe(const Manifest& manifest);

}  // namespace kelvo::updater
