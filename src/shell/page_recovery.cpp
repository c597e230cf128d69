/*
 * Limits reloads with a queue of their times, oldest first.
 */
#include "shell/page_recovery.hpp"

namespace kelvo::shell {

PageRecovery::Step PageRecovery::on_process_ended(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= reload_period) reloads_.pop_front();
  // A notice records no time, so repeated failures do not put off the next reload.
  if (reloads_.size() >= reloads_allowed) return Step::ShowNotice;
  reloads_.push_back(now);
  return Step::Reload;
}

}  // namespace kelvo::shell
