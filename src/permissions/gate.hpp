#pragma once

// The one decision every page call passes: who called (as the web view engine records it), the class of
// its origin and the command it names -> admitted with the grant entries that admit it, or refused with
// the text the page receives.

#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config.hpp"
#include "permissions/access.hpp"
#include "permissions/permission_set.hpp"

namespace kelvo::permissions {

// The channel group and its one command, which collects a large message already sent to the caller's own
// document, so it passes ungated.
inline constexpr std::string_view channel_extension = "__channel__";
inline constexpr std::string_view channel_fetch_command = "fetch";

// `plugin:<extension>|<command>[|...]` names an extension's command: the extension runs to the first bar,
// the command to the next.
inline constexpr std::string_view extension_prefix = "plugin:";
struct CommandName {
  std::string extension;
  std::string command;
};
[[nodiscard]] CommandName split_command(std::string_view identifier);

// The engine's own record of the calling document, never what page scripts say of themselves.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view document_url;
  std::string_view security_origin;  // "null" for an opaque origin; empty when the engine gave none
  // The security origins of the documents that frame it, as the engine records them.
  std::span<const std::string> ancestor_origins = {};
};

// An admitted call: the grant entries that admit it (empty for the shell's own commands from a local page,
// which pass ungated) and, when it names an extension's command, that name split.
struct Admission {
  KeptEntries entries;
  std::optional<CommandName> extension_command;
};
// Refused: the text the page receives.
using Verdict = std::expected<Admission, std::string>;

class Gate {
 public:
  Gate(const config::AppConfig& config, const PermissionSet& permissions)
      : config_(config), permissions_(permissions) {}

  // Safe from any thread; the permission tables are read under a lock held for this call only.
  [[nodiscard]] Verdict decide(const Caller& caller, std::string_view identifier) const;

 private:
  const config::AppConfig& config_;
  const PermissionSet& permissions_;
  mutable std::mutex mutex_;
};

}  // namespace kelvo::permissions
