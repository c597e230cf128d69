/*
 * Turns log records into single lines and sends them to a file and standard error. ProgramLog
 * installs a process-wide sink that filters by level, formats through format_log_line and writes;
 * its destructor takes the sink out again. open_program_log supplies the folder and the level, and
 * a folder that cannot be resolved leaves the file out.
 */
#include "program_log.hpp"

#include <cstdio>

#include "platform/environment.hpp"
#include "platform/private_file.hpp"
#include "shell/builtin/base_directory.hpp"
#include "util/log_file.hpp"
#include "util/log_redaction.hpp"
#include "util/report.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"

namespace kelvo {
namespace {

std::string log_time(std::chrono::system_clock::time_point when) {
  const util::UtcTime t = util::utc_time(when);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Holds a backslash, "x", two hex digits and the terminator: byte 0x1B becomes \x1B.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, util::LogLevel level,
                            std::string_view target, std::string_view text) {
  std::string line = log_time(when);
  line += ' ';
  // Shifts each letter to upper case, which works only while level names are plain lowercase
  // ASCII.
  for (const char c : util::log_level_name(level)) line += static_cast<char>(c - 'a' + 'A');
  line += ' ';
  append_escaped(line, target);
  line += ": ";
  // Redaction comes before the cut, so a secret lying across the cap is still seen whole. Escaping
  // comes last, so the finished line can be longer than the cap.
  const std::string clean = util::redact_log_text(text);
  // Cut at a character boundary, so the line stays valid UTF-8.
  const std::string_view kept = util::utf8_prefix(clean, log_text_cap);
  append_escaped(line, kept);
  if (kept.size() < clean.size()) line += " … (" + std::to_string(clean.size() - kept.size()) + " bytes more)";
  return line;
}

util::LogLevel configured_log_level() {
  const auto name = platform::environment_variable(log_level_variable);
  if (!name) return util::LogLevel::Info;
  return util::parse_log_level(*name).value_or(util::LogLevel::Info);
}

ProgramLog::ProgramLog(std::optional<std::filesystem::path> folder, util::LogLevel level) {
  std::shared_ptr<util::LogFile> file;
  if (folder) {
    if (auto opened = util::LogFile::open(*folder / log_file_name, log_file_cap, platform::open_private_for_appending)) {
      file = std::move(*opened);
      file_ = file->path();
    }
  }
  // The sink holds its own share of the file and a copy of the level, and nothing of this object,
  // so the file stays open as long as the sink exists.
  util::set_log_sink([file, level](util::LogLevel record_level, std::string_view target, std::string_view text) {
    // More verbose levels compare greater: at Info, a Debug record is dropped here.
    if (record_level > level) return;
    const std::string line = format_log_line(std::chrono::system_clock::now(), record_level, target, text);
    if (file) file->append(line);
    // report_error has put its own lines on standard error already, as they are.
    if (target == util::report_log_target) return;
    // Joined first so that the text and its line break go out in one write.
    const std::string with_break = line + '\n';
    std::fwrite(with_break.data(), 1, with_break.size(), stderr);
    std::fflush(stderr);
  });
}

ProgramLog::~ProgramLog() { util::set_log_sink({}); }

std::unique_ptr<ProgramLog> open_program_log(std::string_view identifier) {
  auto folder = shell::resolve_base_directory(shell::BaseDirectory::AppLog, identifier);
  return std::make_unique<ProgramLog>(folder ? std::optional(std::move(*folder)) : std::nullopt,
                                      configured_log_level());
}

}  // namespace kelvo
