#pragma once

// The update manifest of one release, as the maker publishes it at the update endpoints.

#include <string>
#include <vector>

#include "util/error.hpp"

namespace kelvo::release {

// One package: its download address and the text of its minisign signature file.
struct PackageEntry {
  std::string platform;  // e.g. "windows-x86_64-nsis"; empty in the flat form
  std::string url;
  std::string signature_file;
};

struct ReleaseDescription {
  std::string version;
  std::string notes;
  std::string pub_date;  // RFC 3339; empty: none
  // One entry with an empty platform gives the flat form (`url` and `signature` at the top, for every
  // platform); otherwise the `platforms` map.
  std::vector<PackageEntry> packages;
};

// The manifest JSON text. Every field is checked as the program reads it, and the text is read back with
// the program's own manifest reader before it is returned, so a manifest the program would refuse is an
// error here.
[[nodiscard]] Result<std::string> write_manifest(const ReleaseDescription& release);

}  // namespace kelvo::release
