/*
 * Splits parameter text in one forward scan, one argument per outer turn. The inner loop takes
 * each run of backslashes together with the character after it, because a quote there changes
 * their meaning.
 */
#include "util/windows_command_line.hpp"

namespace kelvo::util {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_windows_arguments(std::string_view parameters) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  const std::size_t size = parameters.size();
  for (;;) {
    while (at < size && is_blank(parameters[at])) ++at;
    if (at == size) return arguments;
    // Started at any non-blank character, so a bare "" still yields an empty argument.
    std::string argument;
    bool quoted = false;
    while (at < size) {
      std::size_t backslashes = 0;
      while (at < size && parameters[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < size && parameters[at] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument.push_back('"');
          ++at;
        } else if (quoted && at + 1 < size && parameters[at + 1] == '"') {
          argument.push_back('"');
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
        continue;
      }
      // No quote follows, so the whole run is literal, also at the end of the text.
      argument.append(backslashes, '\\');
      if (at == size) break;
      if (!quoted && is_blank(parameters[at])) break;
      argument.push_back(parameters[at++]);
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace kelvo::util
