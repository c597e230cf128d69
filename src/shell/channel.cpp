#include "shell/channel.hpp"

#include <charconv>

#include "shell/app.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

template <class Json>
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<Channel> Channel::from_argument(App& app, const WebviewRef& caller, const nlohmann::json& reference) {
  if (reference.is_string()) {
    const std::string& text = reference.get_ref<const std::string&>();
    if (text.starts_with(channel_prefix)) {
      const std::string_view digits = std::string_view(text).substr(channel_prefix.size());
      std::uint32_t id = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
      if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
        return Channel(app.channels(), caller, id);
      }
    }
  }
  const std::string shown = reference.is_string() ? reference.get<std::string>() : json_text(reference);
  return fail("invalid channel value `" + shown + "`, expected a string in the `" + std::string(channel_prefix) +
              "ID` format");
}

void Channel::send(const nlohmann::ordered_json& message) const { hub_->send(webview_, id_, message); }

void ChannelHub::send(const WebviewRef& webview, std::uint32_t channel_id, const nlohmann::ordered_json& message) {
  std::string text = json_text(message);
  std::string script;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t index = next_index_[{webview.webview_label, channel_id}]++;
    const std::string head = "window.__KELVO__.__channelMessage(" + std::to_string(channel_id) + "," +
                             std::to_string(index) + ",";
    if (text.size() <= inline_limit) {
      script = head + text + ")";
    } else {
      const std::uint32_t data_id = next_data_id_++;
      pending_data_.emplace(data_id, PendingData{webview.webview_label, message});
      script = head + "null," + std::to_string(data_id) + ")";
    }
  }
  app_.run_on_ui_thread([&app = app_, label = webview.webview_label, script = std::move(script)] {
    app.loop().evaluate_script(label, script);
  });
}

Result<nlohmann::ordered_json> ChannelHub::take(const WebviewRef& caller, std::uint32_t data_id) {
  std::lock_guard lock(mutex_);
  const auto it = pending_data_.find(data_id);
  if (it == pending_data_.end() || it->second.webview_label != caller.webview_label) {
    return fail("no channel data with id " + std::to_string(data_id));
  }
  nlohmann::ordered_json data = std::move(it->second.message);
  pending_data_.erase(it);
  return data;
}

}  // namespace kelvo::shell
