#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "util/byte_array_text.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// Answers one page call, once, from any thread; the answer reaches the page on the UI thread.
class Responder {
 public:
  // Values keep the order in which their members were written: pages see results as the command made them.
  using Answer = std::function<void(bool ok, nlohmann::ordered_json value)>;
  // Appends a result's JSON text to the string given.
  using ValueWriter = std::function<void(std::string& text)>;
  // Kept until the answer has been handed to the page (a share of an allowance, say), then dropped.
  using HeldUntilDelivered = std::shared_ptr<const void>;
  // Answers with a result given as JSON text, written in place into the answer's own text.
  using WrittenAnswer = std::function<void(const ValueWriter& write_value, HeldUntilDelivered held)>;
  // Answers with a result that is an array of bytes, in a form more compact than its JSON text.
  using BytesAnswer = std::function<void(std::span<const std::uint8_t> bytes, HeldUntilDelivered held)>;

  Responder() = default;
  explicit Responder(Answer answer, WrittenAnswer written = {}, BytesAnswer bytes = {})
      : state_(std::make_shared<State>(std::move(answer), std::move(written), std::move(bytes))) {}

  void resolve(nlohmann::ordered_json value) const { answer(true, std::move(value)); }
  // A result too large to build as a JSON value first (megabytes of numbers): its text is written once, on
  // the calling thread. Where the answer takes only values, the text is parsed back.
  // A text that cannot be made (out of memory) leaves the call unanswered and throws, for the caller to
  // answer with the failure.
  void resolve_written(const ValueWriter& write_value, HeldUntilDelivered held = {}) const {
    if (!state_ || state_->answered.exchange(true)) return;
    try {
      if (state_->written) return state_->written(write_value, std::move(held));
      std::string text;
      write_value(text);
      state_->answer(true, nlohmann::ordered_json::parse(text));
    } catch (...) {
      state_->answered = false;
      throw;
    }
  }
  // A result that is an array of bytes (pixels, say): the page receives it as the array of numbers, but it
  // crosses to the page as base64 text, a third of the JSON text's size or less. Made on the calling thread;
  // throws as resolve_written does.
  void resolve_bytes(std::span<const std::uint8_t> bytes, HeldUntilDelivered held = {}) const {
    if (!state_ || !state_->bytes) {
      return resolve_written([bytes](std::string& text) { util::append_byte_array_json(bytes, text); }, std::move(held));
    }
    if (state_->answered.exchange(true)) return;
    try {
      state_->bytes(bytes, std::move(held));
    } catch (...) {
      state_->answered = false;
      throw;
    }
  }
  void reject(std::string message) const { answer(false, std::move(message)); }
  // A command's result, or its error text.
  template <class Json>
  void settle(Result<Json> result) const {
    if (result) {
      resolve(std::move(*result));
    } else {
      reject(std::move(result.error().message));
    }
  }

 private:
  struct State {
    State(Answer a, WrittenAnswer w, BytesAnswer b) : answer(std::move(a)), written(std::move(w)), bytes(std::move(b)) {}
    std::atomic<bool> answered = false;
    Answer answer;
    WrittenAnswer written;
    BytesAnswer bytes;
  };

  void answer(bool ok, nlohmann::ordered_json value) const {
    if (state_ && !state_->answered.exchange(true)) state_->answer(ok, std::move(value));
  }

  std::shared_ptr<State> state_;
};

}  // namespace kelvo::shell
