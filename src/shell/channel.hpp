#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/page_allowance.hpp"
#include "shell/webview_ref.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

class ChannelHub;
class UiThread;

// A page callback that receives a stream of messages; the page names it "__CHANNEL__:<id>". It belongs to
// the document that named it: only that document receives its messages, and only while it is shown.
class Channel {
 public:
  // The channel an argument names, or the page's error text for a malformed reference. It counts against
  // the caller's channels (`allowances`).
  [[nodiscard]] static Result<Channel> from_argument(ChannelHub& hub, PageAllowances& allowances,
                                                     const WebviewRef& caller, const nlohmann::json& reference);

  // Sends one message from any thread. A document that has gone away simply does not see it.
  void send(const nlohmann::ordered_json& message) const;
  // Sends one message given as its JSON text.
  void send_text(std::string text) const;
  [[nodiscard]] std::uint32_t id() const { return id_; }

 private:
  Channel(ChannelHub& hub, WebviewRef owner, std::uint32_t id, AllowanceHold hold)
      : hub_(&hub), owner_(std::move(owner)), id_(id), hold_(std::move(hold)) {}

  ChannelHub* hub_;
  WebviewRef owner_;
  std::uint32_t id_;
  AllowanceHold hold_;  // counts against the page's channels while any copy lives
};

// Numbers the messages of every channel and keeps the large ones until their document collects them.
// Messages go the way answers go, to a web view's main-frame document only, and only to the document that
// owns the channel: one that has navigated away, or a document in a frame, gets nothing.
class ChannelHub {
 public:
  // Messages whose JSON text is longer than this are collected by the page with the fetch command.
  static constexpr std::size_t inline_limit = 8192;

  explicit ChannelHub(UiThread& ui) : ui_(ui) {}

  // Records which document the web view's main frame shows, from a call that document made; true when it
  // is another than before.
  bool note_main_document(const WebviewRef& caller);
  // The web view's documents were replaced: their numbering and uncollected messages go with them.
  void drop_webview(std::string_view webview_label);

  // A large message that would take the page's uncollected ones past their limit is dropped, numbered or
  // not: the page's next messages still arrive in order.
  void send(const WebviewRef& owner, std::uint32_t channel_id, std::string text);
  // Hands over a large message's data once, to the document it was sent to. The id is 128 random bits;
  // unknown ids, and ids of other documents' messages, get the same error.
  [[nodiscard]] Result<nlohmann::ordered_json> take(const WebviewRef& caller, std::string_view data_id);

 private:
  [[nodiscard]] bool shown_locked(const WebviewRef& owner) const;

  UiThread& ui_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> main_document_;  // web view label → document id
  std::map<std::tuple<std::string, std::string, std::uint32_t>, std::uint64_t> next_index_;
  struct PendingData {
    WebviewRef owner;
    std::string text;  // read again only when collected
  };
  std::map<std::string, PendingData, std::less<>> pending_data_;
  std::map<std::string, std::size_t, std::less<>> pending_bytes_;  // web view label → its pending data's size
};

}  // namespace kelvo::shell
