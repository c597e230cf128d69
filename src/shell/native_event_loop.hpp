#pragma once

#include <memory>

#include "shell/event_loop.hpp"

namespace kelvo::shell {

// The platform's own loop (GTK on Linux, the Win32 message loop on Windows). Fails when the
// windowing system cannot be reached.
[[nodiscard]] Result<std::unique_ptr<EventLoop>> make_native_event_loop();

}  // namespace kelvo::shell
