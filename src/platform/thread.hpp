#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::platform {

struct ThreadOptions {
  std::size_t stack_size = 0;
  std::string_view name;  // at most 15 characters, the longest name every platform keeps whole
};

// Runs `body` on a new thread created with `options` and waits for it to finish. Fails, with the
// operating system's message, only when the thread cannot be created.
[[nodiscard]] Result<void> run_on_new_thread(const ThreadOptions& options, std::function<void()> body);

using ThreadRunner = std::function<Result<void>(const ThreadOptions&, std::function<void()>)>;

}  // namespace kelvo::platform
