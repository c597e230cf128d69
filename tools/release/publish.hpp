#pragma once

// The whole release in one step: every installer of a version signed with one password prompt, the manifest
// written and read back, every package checked as installed copies check it, and the folder for the static
// host laid out.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "release/minisign_keys.hpp"
#include "util/error.hpp"

namespace kelvo::release {

struct PublishRequest {
  std::string version;
  std::string notes;
  std::string pub_date;                 // RFC 3339; empty: none
  std::string base_url;                 // https://host/path: each package goes to <base_url>/<version>/<file>
  std::filesystem::path installers;     // holds Kelvo-<version>-setup.exe, and Kelvo-<version>.msi if made
  std::filesystem::path output;         // the static host's files, one folder per host name
  std::vector<std::string> endpoints;   // where installed copies ask for the manifest
  std::string trusted_public_key_file;  // the key installed copies verify with
};

// Runs the steps, reporting each on `progress`; returns what to upload where, one line each. The key is
// asked for once, when the installers have been found and checked.
[[nodiscard]] Result<std::vector<std::string>> publish(const PublishRequest& request,
                                                       const std::function<Result<KeyPair>()>& secret_key,
                                                       const std::function<void(const std::string&)>& progress);

}  // namespace kelvo::release
