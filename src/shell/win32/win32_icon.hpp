#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "config.hpp"

namespace kelvo::shell {

struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A Windows icon from straight RGBA pixels; null when the system refuses it.
IconHandle icon_from_rgba(const config::Icon& icon);

}  // namespace kelvo::shell
