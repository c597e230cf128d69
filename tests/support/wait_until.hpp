#pragma once
// Waiting on another process in tests: ask again every so often until the answer comes or the time is up.
#include <chrono>
#include <optional>
#include <thread>

namespace kelvo::test {

// Whether `condition()` holds within `limit`, asked every `interval` (and once more at the end).
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds interval = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(interval);
  }
  return static_cast<bool>(condition());
}

// The first answer `find()` gives (an optional) within `limit`, asked every `interval`.
template <class Find>
auto wait_for(Find&& find, std::chrono::milliseconds limit,
              std::chrono::milliseconds interval = std::chrono::milliseconds(50)) -> decltype(find()) {
  decltype(find()) found;
  wait_until([&] { return (found = find()).has_value(); }, limit, interval);
  return found;
}

}  // namespace kelvo::test
