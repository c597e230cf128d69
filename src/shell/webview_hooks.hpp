#pragma once

#include <chrono>
#include <functional>

#include "shell/menu/pressed_key.hpp"

namespace kelvo::shell {

// What a backend's web view reports to its loop.
struct WebviewHooks {
  std::function<void(const std::function<void()>&)> guard;  // runs every callback from the engine
  std::function<void()> documents_replaced;  // a new main-frame document, or the page process ended
  // Queues work for the UI thread's loop, to run after the engine's callback has returned.
  std::function<void(std::function<void()>)> post;
  // Runs work on the UI thread after a delay (the web view binds it to its own lifetime).
  std::function<void(std::chrono::milliseconds, std::function<void()>)> post_after;
  // A key pressed in the page that may be a shortcut of the window's (engines whose keys go to the page
  // first); true when the window takes it, and the page then never sees it.
  std::function<bool(const PressedKey&)> key_pressed;
};

}  // namespace kelvo::shell
