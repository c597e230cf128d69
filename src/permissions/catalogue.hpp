#pragma once

// The permission vocabulary: every permission each extension offers, from which grants are written.
// It is data the program builds from each entry's command names; no access check reads it.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace kelvo::permissions {

struct Permission {
  std::string identifier;                     // "allow-set-theme"
  std::vector<std::string> allowed_commands;  // command names as the page sends them: "set_theme"
  std::vector<std::string> denied_commands;
};

// A named list of permission references: a bare identifier names a permission of the same entry,
// "<entry key>:<identifier>" one of another entry.
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> references;
};

struct CatalogueEntry {
  std::optional<PermissionGroup> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionGroup, std::less<>> further_sets;
};

// Keyed by catalogue key: "core:" + name for the window shell's built-in extensions, the bare name otherwise.
using Catalogue = std::map<std::string, CatalogueEntry, std::less<>>;

inline constexpr std::string_view default_set_identifier = "default";

// One entry of commands: each command yields an `allow-` and a `deny-` permission (underscores become
// hyphens); the default set lists the `allow-` permissions of `default_commands` in their order.
[[nodiscard]] CatalogueEntry make_catalogue_entry(std::span<const std::string_view> default_commands,
                                                  std::span<const std::string_view> further_commands);

// "allow-" / "deny-" + the command name with '_' replaced by '-'.
[[nodiscard]] std::string allow_permission(std::string_view command);
[[nodiscard]] std::string deny_permission(std::string_view command);

// The catalogue the shell is built with: 13 entries, 170 commands, 340 permissions.
[[nodiscard]] Catalogue make_catalogue();

// The extension name that a catalogue key's commands are called under: `core:window` -> `window`.
[[nodiscard]] std::string_view extension_of(std::string_view key);

}  // namespace kelvo::permissions
