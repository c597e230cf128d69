#include "util/report.hpp"

#include <cstdio>

namespace kelvo::util {

void report_error(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace kelvo::util
