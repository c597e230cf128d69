#include "util/log.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "util/ascii.hpp"

namespace kelvo::util {
namespace {

// The sink is swapped rarely and read on every record: readers copy the pointer under the lock and call
// the sink outside it, so a slow sink never blocks another thread's record.
std::mutex sink_mutex;
std::shared_ptr<const LogSink> current_sink;
std::atomic<bool> sink_installed{false};

constexpr std::array<std::string_view, 5> level_names = {"error", "warn", "info", "debug", "trace"};

}  // namespace

std::string_view log_level_name(LogLevel level) { return level_names.at(static_cast<std::size_t>(level)); }

std::optional<LogLevel> parse_log_level(std::string_view name) {
  for (std::size_t i = 0; i < level_names.size(); ++i) {
    if (equal_ignoring_ascii_case(name, level_names[i])) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

void set_log_sink(LogSink sink) {
  std::shared_ptr<const LogSink> next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(sink_mutex);
  sink_installed.store(next != nullptr, std::memory_order_release);
  current_sink = std::move(next);
}

bool log_enabled() noexcept { return sink_installed.load(std::memory_order_acquire); }

void log(LogLevel level, std::string_view target, std::string_view text) {
  if (!log_enabled()) return;
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) (*sink)(level, target, text);
}

}  // namespace kelvo::util
