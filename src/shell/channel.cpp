#include "shell/channel.hpp"

#include <charconv>
#include <optional>

#include "shell/ui_thread.hpp"
#include "shell/random_id.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

template <class Json>
std::string json_text(const Json& value) {
  // Compact output that replaces invalid UTF-8; the library's default would throw on it.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}


}  // namespace

Result<Channel> Channel::from_argument(ChannelHub& hub, PageAllowances& allowances, const WebviewRef& caller,
                                       const nlohmann::json& reference) {
  if (reference.is_string()) {
    const std::string& text = reference.get_ref<const std::string&>();
    if (text.starts_with(channel_prefix)) {
      const std::string_view digits = std::string_view(text).substr(channel_prefix.size());
      std::uint32_t id = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
      // The whole rest must be a number that fits: "12x" stops before the end, "4294967296" is out
      // of range, and an empty rest has no digits.
      if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
        // Taken only once the reference has parsed, so a malformed one uses up no allowance.
        auto hold = allowances.channels.take();
        if (!hold) return error_of(hold);
        return Channel(hub, caller, id, std::move(*hold));
      }
    }
  }
  const std::string shown = reference.is_string() ? reference.get<std::string>() : json_text(reference);
  return fail("invalid channel value `" + shown + "`, expected a string in the `" + std::string(channel_prefix) +
              "ID` format");
}

void Channel::send(const nlohmann::ordered_json& message) const { hub_->send(owner_, id_, json_text(message)); }

void Channel::send_text(std::string text) const { hub_->send(owner_, id_, std::move(text)); }

bool ChannelHub::note_main_document(const WebviewRef& caller) {
  std::lock_guard lock(mutex_);
  std::string& shown = main_document_[caller.webview_label];
  if (shown == caller.document) return false;
  shown = caller.document;
  return true;
}

void ChannelHub::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  if (const auto it = main_document_.find(webview_label); it != main_document_.end()) main_document_.erase(it);
  std::erase_if(next_index_, [&](const auto& entry) { return std::get<0>(entry.first) == webview_label; });
  // Stored data is keyed by its random id, so the web view's share can only be found by looking
  // through all of it.
  std::erase_if(pending_data_, [&](const auto& entry) { return entry.second.owner.webview_label == webview_label; });
  if (const auto it = pending_bytes_.find(webview_label); it != pending_bytes_.end()) pending_bytes_.erase(it);
}

bool ChannelHub::shown_locked(const WebviewRef& owner) const {
  const auto it = main_document_.find(owner.webview_label);
  return it != main_document_.end() && it->second == owner.document;
}

void ChannelHub::send(const WebviewRef& owner, std::uint32_t channel_id, std::string text) {
  std::string envelope;
  {
    std::lock_guard lock(mutex_);
    if (!shown_locked(owner)) return;
    std::size_t& pending = pending_bytes_[owner.webview_label];
    if (text.size() > inline_limit && text.size() > page_limits::uncollected_bytes - pending) return;
    const std::uint64_t index = next_index_[{owner.webview_label, owner.document, channel_id}]++;
    const std::string head =
        R"({"channel":)" + std::to_string(channel_id) + R"(,"index":)" + std::to_string(index) + ",";
    if (text.size() <= inline_limit) {
      envelope = head + R"("message":)" + text + "}";
    } else {
      const auto data_id = random_id();
      if (!data_id) return;  // no random source: the message is lost rather than made guessable
      pending += text.size();
      pending_data_.emplace(*data_id, PendingData{owner, std::move(text)});
      envelope = head + R"("dataId":")" + *data_id + "\"}";
    }
  }
  // Checked again on the UI thread, and by the engine once more: the document may have been replaced since.
  ui_.run([this, owner, envelope = std::move(envelope)] {
    {
      std::lock_guard lock(mutex_);
      if (!shown_locked(owner)) return;
    }
    ui_.loop().post_to_document(owner.webview_label, owner.document, envelope);
  });
}

Result<nlohmann::ordered_json> ChannelHub::take(const WebviewRef& caller, std::string_view data_id) {
  std::lock_guard lock(mutex_);
  const auto it = pending_data_.find(data_id);
  if (it == pending_data_.end() || it->second.owner.webview_label != caller.webview_label ||
      it->second.owner.document != caller.document) {
    return fail("no channel data with id " + std::string(data_id));
  }
  auto data = nlohmann::ordered_json::parse(it->second.text, nullptr, /*allow_exceptions=*/false);
  pending_bytes_[caller.webview_label] -= it->second.text.size();
  pending_data_.erase(it);
  return data;
}

}  // namespace kelvo::shell
