#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace kelvo::util {

enum class LogLevel { Error, Warn, Info, Debug, Trace };

// "error", "warn", "info", "debug", "trace"; reading ignores case.
[[nodiscard]] std::string_view log_level_name(LogLevel level);
[[nodiscard]] std::optional<LogLevel> parse_log_level(std::string_view name);

// Receives every record while installed. Called on whatever thread logs, so it must be thread-safe.
using LogSink = std::function<void(LogLevel level, std::string_view target, std::string_view text)>;

// Installs `sink` (an empty one removes it). Without one, records are discarded.
void set_log_sink(LogSink sink);

// True while a sink is installed: lets callers skip building costly texts nobody will read.
[[nodiscard]] bool log_enabled() noexcept;

void log(LogLevel level, std::string_view target, std::string_view text);

}  // namespace kelvo::util
