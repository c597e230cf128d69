#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::shell {

class App;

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
};

}  // namespace kelvo::shell
