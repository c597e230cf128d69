#pragma once

// One instance per user and profile: the first start holds the profile's instance lock; a later one asks
// it to show its window and ends; a relaunch waits for the instance it follows to end.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/instance_lock.hpp"
#include "shell/application.hpp"

namespace kelvo {

// The lock's name for a profile: the identifier and a hash of the profile folder, short enough for any
// socket path or object name.
[[nodiscard]] std::string instance_name(std::string_view identifier, const std::filesystem::path& profile);

// The system's side of the lock; tests drive the decision with their own.
struct InstanceLockSeams {
  std::function<Result<std::unique_ptr<platform::InstanceLock>>(const std::string& name)> try_lock =
      platform::try_instance_lock;
  std::function<Result<void>(const std::string& name)> ask_to_show = platform::ask_instance_to_show;
  std::function<void(std::chrono::milliseconds)> sleep;  // none: the calling thread sleeps
};

// How long a relaunch waits for the instance it follows.
inline constexpr std::chrono::milliseconds relaunch_patience{10000};

struct InstanceClaim {
  // Held for as long as the process runs; null when the system could give none (this start runs all the
  // same) or another instance holds it.
  std::unique_ptr<platform::InstanceLock> lock;
  bool handed_over = false;  // another instance runs and was asked to show itself: this start ends with 0
};

// Claims the profile `name` for this start. A relaunch waits up to relaunch_patience for the lock first.
[[nodiscard]] InstanceClaim claim_instance(const std::string& name, bool relaunched,
                                           const InstanceLockSeams& seams = {});

// The claim for the profile of the application's main window (none when the system has no data folder).
[[nodiscard]] InstanceClaim claim_profile(const shell::ApplicationContext& context);

// Brings the main window forward whenever a later start asks, for as long as the attachment lives.
[[nodiscard]] std::shared_ptr<void> show_on_request(platform::InstanceLock& lock, shell::App& app);

}  // namespace kelvo
