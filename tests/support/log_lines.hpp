#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

// The lines of `text` (a log file, a program's standard error) that hold `part`.
inline std::vector<std::string> lines_with(std::string_view text, std::string_view part) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.find(part) != std::string_view::npos) found.emplace_back(line);
    start = end + 1;
  }
  return found;
}

}  // namespace kelvo::testing
