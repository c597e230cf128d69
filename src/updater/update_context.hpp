#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "config.hpp"
#include "updater/updater_error.hpp"
#include "updater/updater_settings.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace kelvo::updater {

// What every check, download and installation of this program shares, made once by the updater: the
// standing settings, the values fixed by the build, and the operating-system seams for the installer's
// arguments. Found updates refer to it; none carries a copy.
struct UpdateContext {
  UpdaterSettings settings;
  util::Version current_version;
  std::string app_name;
  std::string os_name;      // "windows", "linux"; empty: a system the updater does not know
  std::string arch;         // "x86_64", …; empty: an architecture the updater does not know
  std::string bundle_kind;  // "nsis", "msi", "deb", "rpm", "appimage" or "unknown"
  std::function<Result<std::filesystem::path>()> executable_path;
  std::function<std::vector<std::string>()> own_arguments;  // the program's arguments after its own path

  [[nodiscard]] std::span<const std::string> installer_args() const {
    if (settings.windows) return settings.windows->installer_args;
    return {};
  }
};

// The context of this program: `settings`, the package information's version and name, the build's system,
// architecture and stamped bundle kind, and the real operating-system seams.
[[nodiscard]] UpdateContext make_update_context(UpdaterSettings settings, const config::PackageInfo& package);

// The build's values on their own, for tests and diagnostics.
[[nodiscard]] std::string build_os_name();
[[nodiscard]] std::string build_arch();
[[nodiscard]] std::string build_bundle_kind();

}  // namespace kelvo::updater
