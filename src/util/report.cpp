#include "util/report.hpp"

#include <cstdio>

#include "util/log.hpp"

namespace kelvo::util {

void report_error(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  log(LogLevel::Error, report_log_target, line);
}

}  // namespace kelvo::util
