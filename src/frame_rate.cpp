#include "frame_rate.hpp"

#include "shell/app.hpp"

namespace kelvo {

Result<void> FrameRateExtension::initialize(shell::App& app, const nlohmann::json& settings) {
  FrameRateSettings state;
  if (settings.is_object()) {
    const auto enabled = settings.find("enabled");
    if (enabled != settings.end() && !enabled->is_null()) {
      if (!enabled->is_boolean()) {
        return fail(std::string("invalid type: ") + enabled->type_name() + ", expected a boolean");
      }
      state.enabled = enabled->get<bool>();
    }
  }
  app.state().manage(state);
  return {};
}

void FrameRateExtension::on_webview_created(shell::App& app, std::string_view /*label*/) {
  // Frame-rate tuning exists only for another platform's web view: the flag is read and nothing more.
  [[maybe_unused]] const auto state = app.state().get<FrameRateSettings>();
}

}  // namespace kelvo
