#include "permissions/gate.hpp"

#include "permissions/internal_origin.hpp"
#include "permissions/origin.hpp"

namespace kelvo::permissions {
namespace {

// The internal origin as the caller's window serves it (its `useHttpsScheme` picks the scheme on WebView2).
net::Url internal_origin_of(const config::AppConfig& config, std::string_view window_label) {
  for (const auto& window : config.windows) {
    if (window.label == window_label) return internal_origin(window.use_https_scheme);
  }
  return internal_origin(false);
}

}  // namespace

CommandName split_command(std::string_view identifier) {
  identifier.remove_prefix(extension_prefix.size());
  const auto bar = identifier.find('|');
  if (bar == std::string_view::npos) return {std::string(identifier), {}};
  std::string_view command = identifier.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return {std::string(identifier.substr(0, bar)), std::string(command)};
}

Verdict Gate::decide(const Caller& caller, std::string_view identifier) const {
  const net::Url internal = internal_origin_of(config_, caller.window_label);
  auto origin = origin_class(caller.document_url, caller.security_origin, config_.build.dev_url, internal);
  // A document framed by a page that is not local is that page's: it decides what the user sees of the
  // document and where their clicks land. It has the framing page's powers, never more.
  for (const std::string& ancestor : caller.ancestor_origins) {
    if (!origin.is_local()) break;
    auto framing = origin_class(ancestor, ancestor, config_.build.dev_url, internal);
    if (!framing.is_local()) origin = std::move(framing);
  }
  KeptEntries access;
  bool gates_own_commands = false;
  {
    std::lock_guard lock(mutex_);
    access = resolve_access(permissions_, identifier, caller.window_label, caller.webview_label, origin);
    gates_own_commands = permissions_.gates_own_commands();
  }
  std::optional<CommandName> extension_command;
  if (identifier.starts_with(extension_prefix)) extension_command = split_command(identifier);
  const bool gated = extension_command || !origin.is_local() || gates_own_commands;
  const bool channel_fetch = extension_command && extension_command->extension == channel_extension &&
                             extension_command->command == channel_fetch_command;
  if (!gated || !access.empty() || channel_fetch) return Admission{std::move(access), std::move(extension_command)};
  return std::unexpected("Command " + std::string(identifier) + " not allowed by ACL");
}

}  // namespace kelvo::permissions
