#pragma once

#include "shell/event_loop.hpp"

namespace kelvo::shell {

// Brackets a native modal loop a backend runs inside a handler (TrackPopupMenu, MessageBoxW).
class ModalScope {
 public:
  explicit ModalScope(EventLoop& loop) : loop_(loop) { loop_.enter_modal(); }
  ~ModalScope() { loop_.leave_modal(); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  EventLoop& loop_;
};

}  // namespace kelvo::shell
