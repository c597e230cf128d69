#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "updater/endpoint_template.hpp"
#include "updater/updater_error.hpp"

namespace kelvo::updater {

// Which set of installer switches an installation uses.
enum class InstallMode { BasicUi, Quiet, Passive };

struct WindowsSettings {
  std::vector<std::string> installer_args;
  InstallMode install_mode = InstallMode::Passive;
};

// The updater's standing settings, read once from its settings block and copied into every check.
struct UpdaterSettings {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::vector<EndpointTemplate> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file; never logged or shown
  std::optional<WindowsSettings> windows;

  [[nodiscard]] InstallMode install_mode() const { return windows ? windows->install_mode : InstallMode::Passive; }
};

// Reads the `updater` settings block (camel-case keys or their hyphenated twins, unknown members ignored)
// and applies the endpoint rule. Reading failures are of kind Settings, a plain-HTTP endpoint without the
// insecure switch of kind InsecureEndpoint; the message is the reason start-up reports.
[[nodiscard]] UpdaterResult<UpdaterSettings> load_updater_settings(const nlohmann::json& block);

}  // namespace kelvo::updater
