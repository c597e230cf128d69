#pragma once

#include <windows.h>

#include <memory>

#include "shell/event_loop.hpp"
#include "shell/native_windows.hpp"

namespace kelvo::shell {

// Window state, monitors, themes and web view controls through the Win32 API for the windows of `loop`.
[[nodiscard]] std::unique_ptr<NativeWindows> make_win32_native_windows(const EventLoop& loop);

}  // namespace kelvo::shell
