#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace kelvo::shell {

// Answers one page call, once, from any thread; the answer reaches the page on the UI thread.
class Responder {
 public:
  // Values keep the order in which their members were written: pages see results as the command made them.
  using Answer = std::function<void(bool ok, nlohmann::ordered_json value)>;

  Responder() = default;
  explicit Responder(Answer answer) : state_(std::make_shared<State>(std::move(answer))) {}

  void resolve(nlohmann::ordered_json value) const { answer(true, std::move(value)); }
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
    explicit State(Answer a) : answer(std::move(a)) {}
    std::atomic<bool> answered = false;
    Answer answer;
  };

  void answer(bool ok, nlohmann::ordered_json value) const {
    if (state_ && !state_->answered.exchange(true)) state_->answer(ok, std::move(value));
  }

  std::shared_ptr<State> state_;
};

}  // namespace kelvo::shell
