#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/native_windows.hpp"

namespace kelvo::shell {

class WebviewEngine;

// How the window commands find the loop's windows: every label, the window behind one (null when there is
// none) and its web view engine (null in builds without one).
struct Win32WindowDirectory {
  std::function<std::vector<std::string>()> labels;
  std::function<HWND(std::string_view)> window;
  std::function<WebviewEngine*(std::string_view)> engine;
};

[[nodiscard]] std::unique_ptr<NativeWindows> make_win32_native_windows(Win32WindowDirectory directory);

}  // namespace kelvo::shell
