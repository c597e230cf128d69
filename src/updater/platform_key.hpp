#pragma once

// The keys of a manifest's `platforms` map that installed copies look up: "<system>-<architecture>", and
// "<system>-<architecture>-<bundle kind>" for a build whose bundle kind is known.

#include <array>
#include <string_view>

namespace kelvo::updater {

inline constexpr std::array<std::string_view, 3> os_names = {"linux", "darwin", "windows"};
inline constexpr std::array<std::string_view, 4> arch_names = {"x86", "x86_64", "arm", "aarch64"};
inline constexpr std::array<std::string_view, 5> bundle_kinds = {"deb", "rpm", "appimage", "msi", "nsis"};

// Whether some build's updater looks `key` up.
[[nodiscard]] bool is_platform_key(std::string_view key);

}  // namespace kelvo::updater
