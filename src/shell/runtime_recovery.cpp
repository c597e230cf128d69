/*
 * Decides what follows when the web view's runtime fails, and leaves acting on it to the caller.
 * Losses are counted in a queue of recent recreation times, while a failed creation is held to one
 * retry by a flag that created() clears. The two limits are separate: created() does not empty the
 * queue.
 */
#include "shell/runtime_recovery.hpp"

#include "util/log.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view runtime_log_target = "kelvo::webview";

// Rounds up, so 1500 ms reads "2 s" and a short delay never reads "0 s".
std::string seconds_text(std::chrono::milliseconds delay) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(delay).count()) + " s";
}

}  // namespace

RuntimeRecovery::Step RuntimeRecovery::web_view_lost(std::string_view why, Clock::time_point now) {
  while (!recreations_.empty() && now - recreations_.front() >= recreation_period) recreations_.pop_front();
  // A refused loss is not queued, so it does not prolong the wait for the oldest entry to expire.
  if (recreations_.size() >= recreations_allowed) {
    return {.recreate = false,
            .delay = {},
            .end_reason = std::string(why) + "; the web view was made again " + std::to_string(recreations_allowed) +
                          " times within " + std::to_string(recreation_period.count()) + " minutes, giving up"};
  }
  const std::size_t earlier = recreations_.size();
  recreations_.push_back(now);
  // One earlier entry gives 1000 ms * 1, two give 1000 ms * 2. None is handled apart, as the shift
  // count would be negative.
  const auto delay = earlier == 0 ? std::chrono::milliseconds(0) : later_delay * (1 << (earlier - 1));
  util::log(util::LogLevel::Warn, runtime_log_target,
            std::string(why) + "; making the web view again" + (earlier == 0 ? "" : " in " + seconds_text(delay)) +
                " (try " + std::to_string(earlier + 1) + " of " + std::to_string(recreations_allowed) + ")");
  return {.recreate = true, .delay = delay, .end_reason = {}};
}

bool RuntimeRecovery::retry_creation(CreationFailure kind, std::string_view why) {
  if (kind != CreationFailure::other || retried_) return false;
  retried_ = true;
  util::log(util::LogLevel::Warn, runtime_log_target, std::string(why) + "; trying once more");
  return true;
}

bool RuntimeRecovery::clearing_done(Clearing outcome) {
  if (outcome == Clearing::interrupted) {
    util::log(util::LogLevel::Warn, runtime_log_target,
              "the clearing of what earlier runs left in the profile was interrupted; the page is loaded all the same");
  }
  return outcome != Clearing::failed;
}

}  // namespace kelvo::shell
