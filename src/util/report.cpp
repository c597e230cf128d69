#include "util/report.hpp"

#include <cstdio>
#include <string>

#include "util/log.hpp"
#include "util/log_redaction.hpp"
#include "util/utf8.hpp"

namespace kelvo::util {

void report_error(std::string_view line) {
  const std::string clean = redact_log_text(line);
  std::string written(utf8_prefix(clean, report_line_cap));
  if (written.size() < clean.size()) written += " … (" + std::to_string(clean.size() - written.size()) + " bytes more)";
  written += '\n';
  std::fwrite(written.data(), 1, written.size(), stderr);
  std::fflush(stderr);
  log(LogLevel::Error, report_log_target, line);
}

}  // namespace kelvo::util
