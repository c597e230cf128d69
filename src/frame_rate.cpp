#include "frame_rate.hpp"

#include "shell/application.hpp"
#include "util/json_reader.hpp"

namespace kelvo {

Result<void> FrameRateExtension::initialize(shell::App& app, const nlohmann::json& settings) {
  FrameRateSettings state;
  if (settings.is_object()) {
    const auto enabled = settings.find("enabled");
    if (enabled != settings.end() && !enabled->is_null()) {
      auto flag = util::json_reader::read_bool(*enabled);
      if (!flag) return error_of(flag);
      state.enabled = *flag;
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
