/*
 * Counts what is taken against a limit under a mutex, and gives each amount back through the
 * deleter of its hold.
 */
#include "shell/page_allowance.hpp"

namespace kelvo::shell {

Result<AllowanceHold> Allowance::take(std::uint64_t amount) {
  {
    std::lock_guard lock(state_->mutex);
    // Subtracting avoids the overflow that adding `amount` could cause; with limit 8 and 6 held, 3
    // is refused.
    if (amount > state_->limit - state_->held) return fail(state_->refusal);
    state_->held += amount;
  }
  // The deleter's own copy of `state_` keeps the counter alive for holds that outlast the
  // Allowance.
  return AllowanceHold(state_.get(), [state = state_, amount](const void*) {
    std::lock_guard lock(state->mutex);
    state->held -= amount;
  });
}

std::uint64_t Allowance::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

}  // namespace kelvo::shell
