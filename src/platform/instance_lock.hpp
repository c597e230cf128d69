#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/error.hpp"

namespace kelvo::platform {

// The first instance's hold on a profile. While it lives, a later start for the same name finds it taken
// and can ask its holder to show itself; it ends with the process at the latest, so a crash leaves
// nothing that blocks the next start.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // Every request to show itself from now on runs `show` (on a thread of the lock's own, or on the thread
  // that took the lock from its message loop); none stops them. A request carries nothing else.
  virtual void on_show_requested(std::function<void()> show) = 0;
};

// Takes the lock called `name` (letters, digits, '.', '-' and '_'): null when another process holds it.
[[nodiscard]] Result<std::unique_ptr<InstanceLock>> try_instance_lock(const std::string& name);

// Asks the holder of the lock `name` to show itself, passing on the right to come to the foreground where
// the system has one.
[[nodiscard]] Result<void> ask_instance_to_show(const std::string& name);

}  // namespace kelvo::platform
