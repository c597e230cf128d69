#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_headers.hpp"
#include "net/url.hpp"
#include "updater/updater_settings.hpp"
#include "util/rfc3339.hpp"

namespace kelvo::updater {

using net::HeaderList;

// An available update, made by a check and read by the download and the installation.
struct PendingUpdate {
  // Filled by the check.
  std::string current_version;  // canonical semantic version
  std::string version;          // announced, canonical (no leading "v")
  std::optional<util::DateTime> date;
  std::optional<std::string> body;
  nlohmann::ordered_json raw_json;  // the manifest as received, members in their order
  net::Url download_url;
  std::string signature;  // Base64 of a minisign signature file
  std::string target;
  HeaderList headers;  // the check's headers, without the Accept the check adds for itself
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<net::Url> proxy;
  bool bypass_proxy = false;
  UpdaterSettings settings;

  // Filled when the check is prepared; used by the installation.
  std::string app_name;
  std::vector<std::string> installer_args;
  std::vector<std::string> own_arguments;  // the program's arguments after its own path
  std::filesystem::path extract_path;      // the folder of the program file
  std::function<void()> on_before_exit;    // the shell's clean-up before the process exits
};

}  // namespace kelvo::updater
