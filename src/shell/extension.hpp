#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "permissions/access.hpp"
#include "shell/bridge/responder.hpp"
#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

class App;
struct CommandCall;

// One admitted page call of an extension's command.
struct Invocation {
  std::string command;  // the command name alone, as in `plugin:<extension>|<command>`
  nlohmann::json args;  // the call's argument object
  WebviewRef caller;
  Responder responder;  // may be moved to another thread and answered from there
  permissions::KeptEntries acl;  // the grant entries that admitted the call
};

enum class CommandLookup { Found, NotFound };

// Runs an admitted call in the extension or built-in group of its name: what the bridge asks of the
// application.
class CommandRunner {
 public:
  enum class Outcome { Ran, NoExtension, NoCommand };

  virtual ~CommandRunner() = default;
  virtual Outcome run(std::string_view extension, Invocation& invocation) = 0;
};

// A named unit of native behaviour that the shell initialises in registration order.
class Extension {
 public:
  virtual ~Extension() = default;

  [[nodiscard]] virtual std::string_view name() const = 0;

  // Called once while the application is built, with the settings block of the extension's own name
  // (null when the configuration has none). A failure stops start-up.
  [[nodiscard]] virtual Result<void> initialize(App& app, const nlohmann::json& settings) = 0;

  // Called for each web view the shell creates, on the UI thread.
  virtual void on_webview_created(App& /*app*/, std::string_view /*label*/) {}

  // Runs the call's command (UI thread) or says that the extension has none of that name. The answer goes
  // through the invocation's responder, now or later.
  virtual CommandLookup invoke(CommandCall& /*call*/) { return CommandLookup::NotFound; }
};

}  // namespace kelvo::shell
