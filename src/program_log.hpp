#pragma once

// The program's log: each record at or above the chosen level becomes one line in `kelvo.log` in the
// per-user log folder (the `appLog` folder) and on standard error. The file is capped; the previous one is
// kept as `kelvo.log.1`. The environment variable KELVO_LOG chooses the level: error, warn, info (the
// default), debug or trace.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/log.hpp"

namespace kelvo {

inline constexpr std::string_view log_level_variable = "KELVO_LOG";
inline constexpr std::string_view log_file_name = "kelvo.log";
inline constexpr std::uintmax_t log_file_cap = 1024 * 1024;
inline constexpr std::size_t log_text_cap = 16 * 1024;

// One record as one line, e.g. "2026-12-16T10:20:30.123Z DEBUG kelvo::updater: checking for updates …":
// secrets redacted, control characters escaped (a page's text cannot forge a line), the text cut after
// log_text_cap bytes.
[[nodiscard]] std::string format_log_line(std::chrono::system_clock::time_point when, util::LogLevel level,
                                          std::string_view target, std::string_view text);

// The level KELVO_LOG names; info when it is unset or names none.
[[nodiscard]] util::LogLevel configured_log_level();

// Installs the program's sink while it lives. Without a usable log folder, records go to standard error alone.
class ProgramLog {
 public:
  ProgramLog(std::optional<std::filesystem::path> folder, util::LogLevel level);
  ~ProgramLog();
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // The file records go to, if one could be opened.
  [[nodiscard]] const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::optional<std::filesystem::path> file_;
};

// The program's log in the `appLog` folder of the application `identifier`, at the configured level.
[[nodiscard]] std::unique_ptr<ProgramLog> open_program_log(std::string_view identifier);

}  // namespace kelvo
