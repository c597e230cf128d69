#include "updater/updater_extension.hpp"

#include "shell/app.hpp"
#include "updater/updater_settings.hpp"

namespace kelvo::updater {

Result<void> UpdaterExtension::initialize(shell::App& app, const nlohmann::json& settings) {
  auto loaded = load_updater_settings(settings);
  if (!loaded) return fail(std::move(loaded.error().message));
  // Read-only from here on: every check and pending update takes its own copy.
  app.state().manage(std::move(*loaded));
  return {};
}

}  // namespace kelvo::updater
