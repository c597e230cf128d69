#pragma once

#include <functional>

#include "shell/event_loop.hpp"
#include "util/lifetime.hpp"

namespace kelvo::shell {

// Remakes the windows' menu bars once, on a later turn of the loop, however many changes ask before then:
// a change may come from an item's own activation, inside the menu being remade.
class MenuBarRebuild {
 public:
  MenuBarRebuild(EventLoop& loop, std::function<void()> rebuild) : loop_(loop), rebuild_(std::move(rebuild)) {}
  ~MenuBarRebuild() { alive_.end(); }
  MenuBarRebuild(const MenuBarRebuild&) = delete;
  MenuBarRebuild& operator=(const MenuBarRebuild&) = delete;

  void request() {
    if (pending_) return;
    pending_ = true;
    loop_.post([this, alive = alive_.watch()] {
      if (!alive) return;
      pending_ = false;
      rebuild_();
    });
  }

 private:
  EventLoop& loop_;
  std::function<void()> rebuild_;
  Lifetime alive_;
  bool pending_ = false;
};

}  // namespace kelvo::shell
