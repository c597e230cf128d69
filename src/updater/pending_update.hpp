#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/http_headers.hpp"
#include "net/url.hpp"
#include "util/rfc3339.hpp"

namespace kelvo::updater {

using net::HeaderList;

// An available update as a check found it, read by the download and the installation. What every update
// shares (settings, names, installer arguments) is the updater's context, not part of the update.
struct PendingUpdate {
  std::string current_version;  // canonical semantic version
  std::string version;          // announced, canonical (no leading "v")
  std::optional<util::DateTime> date;
  std::optional<std::string> body;
  nlohmann::ordered_json raw_json;  // the manifest as received, members in their order
  net::Url download_url;
  std::string signature;  // Base64 of a minisign signature file
  std::string target;
  HeaderList headers;  // the check's headers, without the Accept the check adds for itself
  std::optional<net::Url> proxy;
};

}  // namespace kelvo::updater
