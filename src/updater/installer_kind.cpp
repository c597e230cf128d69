#include "updater/installer_kind.hpp"

#include <algorithm>
#include <array>

namespace kelvo::updater {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The local-header, end-of-directory and spanning signatures after "PK"; the bytes count only as pairs.
constexpr std::array<std::uint8_t, 4> zip_local = {0x50, 0x4B, 0x03, 0x04};
constexpr std::array<std::uint8_t, 4> zip_empty = {0x50, 0x4B, 0x05, 0x06};
constexpr std::array<std::uint8_t, 4> zip_spanned = {0x50, 0x4B, 0x07, 0x08};
// A spanned archive split into one part starts with this marker before its first local header.
constexpr std::array<std::uint8_t, 8> zip_single_part = {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
constexpr std::array<std::uint8_t, 2> executable = {0x4D, 0x5A};
constexpr std::array<std::uint8_t, 8> compound_file = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

UpdaterResult<PackageKind> detect_package_kind(std::span<const std::uint8_t> package) {
  if (starts_with(package, zip_local) || starts_with(package, zip_empty) ||
      starts_with(package, zip_spanned) || starts_with(package, zip_single_part)) {
    return PackageKind::Zip;
  }
  if (starts_with(package, executable)) return PackageKind::Nsis;
  if (starts_with(package, compound_file)) return PackageKind::Msi;
  return updater_fail(UpdaterErrorKind::UnknownPackageFormat, "invalid updater binary format");
}

std::string_view installer_suffix(InstallerKind kind) { return kind == InstallerKind::Msi ? ".msi" : ".exe"; }

}  // namespace kelvo::updater
