#pragma once

// The resolved tables the gate consults: derived once from the catalogue and the grants, read-only after.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "permissions/catalogue.hpp"
#include "permissions/glob.hpp"
#include "permissions/grant.hpp"
#include "permissions/origin.hpp"
#include "util/error.hpp"

namespace kelvo::permissions {

using ScopeRef = std::uint64_t;

// Values an extension may consult to narrow what an admitted command does.
struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// One grant's say on one command identifier.
struct GrantEntry {
  OriginKind origin = OriginKind::Local;
  std::optional<GlobPattern> remote_address;  // remote entries: the page addresses they admit
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<ScopeRef> scope;
};

// Whether the application's own commands (identifiers without `plugin:`) are gated for local pages too.
enum class OwnCommands : std::uint8_t { Ungated, Gated };

struct TextHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Command identifier (`plugin:<extension>|<command>`) to its grant entries, in grant order; looked up by
// exact text without building a string.
using CommandTable = std::unordered_map<std::string, std::vector<GrantEntry>, TextHash, std::equal_to<>>;

class PermissionSet {
 public:
  // Grants nothing.
  PermissionSet() = default;

  // Resolves every grant's references against the catalogue, expanding permission sets recursively.
  // Fails on a reference to an unknown entry or permission and on a set that includes itself.
  [[nodiscard]] static Result<PermissionSet> create(const Catalogue& catalogue, std::span<const Grant> grants,
                                                    OwnCommands own_commands = OwnCommands::Ungated);

  // Entries that permit or deny `identifier`; null when it has none.
  [[nodiscard]] const std::vector<GrantEntry>* permitted(std::string_view identifier) const noexcept;
  [[nodiscard]] const std::vector<GrantEntry>* denied(std::string_view identifier) const noexcept;

  [[nodiscard]] const CommandTable& permitted_commands() const noexcept { return permitted_; }
  [[nodiscard]] const CommandTable& denied_commands() const noexcept { return denied_; }
  [[nodiscard]] const std::map<ScopeRef, Scope>& command_scopes() const noexcept { return command_scopes_; }
  [[nodiscard]] const std::map<std::string, Scope, std::less<>>& global_scopes() const noexcept {
    return global_scopes_;
  }
  [[nodiscard]] bool gates_own_commands() const noexcept { return own_commands_ == OwnCommands::Gated; }

 private:
  CommandTable permitted_;
  CommandTable denied_;
  std::map<ScopeRef, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  OwnCommands own_commands_ = OwnCommands::Ungated;
};

// The set the shell runs with: the shipped catalogue and grant.
[[nodiscard]] Result<PermissionSet> make_permission_set();

}  // namespace kelvo::permissions
