#pragma once

#include <functional>

namespace kelvo::shell {

// What a backend's web view reports to its loop.
struct WebviewHooks {
  std::function<void(const std::function<void()>&)> guard;  // runs every callback from the engine
  std::function<void()> documents_replaced;  // a new main-frame document, or the page process ended
};

}  // namespace kelvo::shell
