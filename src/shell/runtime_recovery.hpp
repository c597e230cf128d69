#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kelvo::shell {

// What the shell does when the web view's runtime fails under it: its browser process ending (the web view
// is gone and has to be made again from a new environment), a creation of the web view that fails, and the
// profile's clearing cut short. The engine reports; this decides, and writes the fault's one log record.
class RuntimeRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  // A runtime that keeps failing is not chased for ever: three new web views in five minutes, then the end.
  static constexpr std::size_t recreations_allowed = 3;
  static constexpr std::chrono::minutes recreation_period{5};
  // The first new web view is made at once, later ones in the period after 1 s, then 2 s.
  static constexpr std::chrono::milliseconds later_delay{1000};

  struct Step {
    bool recreate = false;
    std::chrono::milliseconds delay{0};  // before the new environment is asked for
    std::string end_reason;              // without recreate: why the program cannot go on
  };
  // The web view was lost at `now`, for `why` (its browser process ended, or making it again failed).
  [[nodiscard]] Step web_view_lost(std::string_view why, Clock::time_point now);

  enum class CreationFailure {
    refused,  // another instance runs the profile with other options: trying again cannot help
    aborted,  // its window went while it was being made
    other,
  };
  // Making the web view failed, for `why`: true to try once more, from a new environment.
  [[nodiscard]] bool retry_creation(CreationFailure kind, std::string_view why);
  // The web view was made: a later failure gets its own retry.
  void created() { retried_ = false; }

  enum class Clearing { done, interrupted, failed };
  // The profile's clearing completed: true when start-up goes on. An interrupted one left some of the data,
  // which no page of this run has asked for yet; the next start clears it.
  [[nodiscard]] static bool clearing_done(Clearing outcome);

 private:
  std::deque<Clock::time_point> recreations_;
  bool retried_ = false;
};

}  // namespace kelvo::shell
