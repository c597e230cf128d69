#pragma once

// What the Windows shell is asked to run for an installer, and how each argument is written.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/installer_kind.hpp"
#include "updater/updater_settings.hpp"

namespace kelvo::updater {

struct InstallerCommand {
  std::string file;  // the program to run
  std::vector<std::string> arguments;

  // The parameter text given to the shell: the arguments joined with single blanks.
  [[nodiscard]] std::string parameters() const;
};

struct InstallerCommandInput {
  InstallerKind kind = InstallerKind::Nsis;
  std::string installer_path;  // UTF-8
  InstallMode mode = InstallMode::Passive;
  std::span<const std::string> installer_args;  // from the settings, passed on unchanged
  std::span<const std::string> own_arguments;   // the program's own, after its path
  std::optional<std::string> system_root;       // SYSTEMROOT, when set and valid Unicode
};

[[nodiscard]] InstallerCommand installer_command(const InstallerCommandInput& input);

// One own argument on an NSIS installer's line: quoted when empty or holding a blank, tab or "/", with
// backslashes doubled where a runtime would otherwise take them as escaping a quote.
std::string nsis_argument(std::string_view argument);

// One own argument inside the LAUNCHAPPARGS property of an msiexec line.
std::string msi_property_argument(std::string_view argument);

}  // namespace kelvo::updater
