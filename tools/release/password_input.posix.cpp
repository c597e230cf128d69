/*
 * Reads one line of standard input, hiding what is typed and showing the prompt only when that
 * input is a terminal.
 */
#include "release/password_input.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kelvo::release {

Result<std::string> read_password(std::string_view prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    // The prompt goes to standard error, apart from the program's output, and by length because a
    // string_view need not end in a zero.
    std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  // The outcome is only kept here, so that echo is restored before a failure returns.
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!read) return fail("no password given (standard input ended)");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kelvo::release
