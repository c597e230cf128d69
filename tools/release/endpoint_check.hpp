#pragma once

// What installed copies hear from the update endpoints: each endpoint asked on its own, by the updater's
// own check (the same client, the same texts), and the package it offers fetched and verified as the
// updater verifies it.

#include <string>
#include <vector>

#include "updater/updater_settings.hpp"
#include "util/semver.hpp"

namespace kelvo::release {

struct EndpointAnswer {
  std::string endpoint;
  bool ok = false;
  std::string text;  // the release offered and its package, or the updater's text for what went wrong
};

// Asks each endpoint of `settings` as an installed copy of `current_version` does (the Windows program).
[[nodiscard]] std::vector<EndpointAnswer> ask_endpoints(const updater::UpdaterSettings& settings,
                                                        const util::Version& current_version);

}  // namespace kelvo::release
