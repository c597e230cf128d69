#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "updater/updater_error.hpp"

namespace kelvo::updater {

// How an installer is run: an NSIS-kind executable directly, a Windows Installer package through msiexec.
enum class InstallerKind { Nsis, Msi };

// What an update package holds, told from its first bytes.
enum class PackageKind { Zip, Nsis, Msi };

// UnknownPackageFormat when the first bytes match no known kind.
[[nodiscard]] UpdaterResult<PackageKind> detect_package_kind(std::span<const std::uint8_t> package);

// ".exe" or ".msi": the suffix of an installer file written from a plain package.
std::string_view installer_suffix(InstallerKind kind);

}  // namespace kelvo::updater
