#pragma once

// Turning a verified update package into a running installer, then leaving so it can replace us.

#include <cstdint>
#include <functional>
#include <span>

#include "updater/installer_command_line.hpp"
#include "updater/pending_update.hpp"
#include "updater/update_context.hpp"
#include "updater/updater_error.hpp"

namespace kelvo::updater {

// The last steps of an installation, given once by whoever installs: start the installer, the clean-up
// before the process ends (may be empty), and the end. The system's start the installer and end the
// process; tests put in their own to see what would be started without leaving. A start that fails gives
// the system's text.
struct InstallHandover {
  std::function<Result<void>(const InstallerCommand&)> start;
  std::function<void()> before_exit;
  std::function<void(int)> exit;
};

// Starts installers through the system and ends the process for real, after `before_exit`.
InstallHandover system_handover(std::function<void()> before_exit = {});

// Writes or unpacks the package into a fresh folder in the user's temporary folder, starts the installer
// with the context's arguments, runs the handover's before-exit step and exits with 0: on success it does
// not return. On failure (UnknownPackageFormat, FileSystem, Archive, NoInstallerInArchive, InstallerStart)
// no installer runs, the before-exit step has not run and the program goes on; files already written stay.
[[nodiscard]] UpdaterResult<void> install_package(const UpdateContext& context, const PendingUpdate& update,
                                                  std::span<const std::uint8_t> package);

// The same with another handover; returns success when its exit step returns.
[[nodiscard]] UpdaterResult<void> install_package(const UpdateContext& context, const PendingUpdate& update,
                                                  std::span<const std::uint8_t> package,
                                                  const InstallHandover& handover);

}  // namespace kelvo::updater
