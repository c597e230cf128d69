#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

class App;
class ChannelHub;

// A page callback that receives a stream of messages; the page names it "__CHANNEL__:<id>".
class Channel {
 public:
  // The channel an argument names, or the page's error text for a malformed reference.
  [[nodiscard]] static Result<Channel> from_argument(App& app, const WebviewRef& caller,
                                                     const nlohmann::json& reference);

  // Sends one message from any thread. A page that has gone away simply does not see it.
  void send(const nlohmann::ordered_json& message) const;
  [[nodiscard]] std::uint32_t id() const { return id_; }

 private:
  Channel(ChannelHub& hub, WebviewRef webview, std::uint32_t id) : hub_(&hub), webview_(std::move(webview)), id_(id) {}

  ChannelHub* hub_;
  WebviewRef webview_;
  std::uint32_t id_;
};

// Numbers the messages of every channel and keeps the large ones until the page collects them.
class ChannelHub {
 public:
  // Messages whose JSON text is longer than this are collected by the page with the fetch command.
  static constexpr std::size_t inline_limit = 8192;

  explicit ChannelHub(App& app) : app_(app) {}

  void send(const WebviewRef& webview, std::uint32_t channel_id, const nlohmann::ordered_json& message);
  // Hands over a large message's data once, to the web view it was sent to; unknown ids, and ids of other
  // web views' messages, are an error.
  [[nodiscard]] Result<nlohmann::ordered_json> take(const WebviewRef& caller, std::uint32_t data_id);

 private:
  App& app_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::uint32_t>, std::uint64_t> next_index_;
  struct PendingData {
    std::string webview_label;
    nlohmann::ordered_json message;
  };
  std::map<std::uint32_t, PendingData> pending_data_;
  std::uint32_t next_data_id_ = 1;
};

}  // namespace kelvo::shell
