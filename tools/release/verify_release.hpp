#pragma once

// The maker's last look before publishing: the manifest read by the program's own reader, and every
// package it names checked against the public key exactly as the program checks a download.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace kelvo::release {

struct PackageVerdict {
  std::string platform;  // "" for the flat form's one package
  std::string url;
  Result<std::uint64_t> size;  // the verified package's size, or why it was refused
};

// Reads the manifest and checks each package: fetched from its URL by the updater's own download (which
// verifies it), or, with `local_folder`, read from the file in that folder named like the URL's last path
// segment and verified by the updater's signature check. Fails only when the inputs cannot be read.
[[nodiscard]] Result<std::vector<PackageVerdict>> verify_release(
    const std::string& manifest_text, const std::string& public_key_file_text,
    const std::optional<std::filesystem::path>& local_folder);

}  // namespace kelvo::release
