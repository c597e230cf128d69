/*
 * Reads one line of standard input, with the prompt and the echo change applied only when that
 * input is a console.
 */
#include "release/password_input.hpp"

#include <windows.h>

#include <cstdio>
#include <iostream>

namespace kelvo::release {

Result<std::string> read_password(std::string_view prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  // GetConsoleMode fails for a pipe or a file, so this call both saves the mode and tells the two
  // cases apart.
  const bool console = GetConsoleMode(input, &saved) != 0;
  if (console) {
    std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
    std::fflush(stderr);
    SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (console) {
    SetConsoleMode(input, saved);
    // The typed Enter was not echoed, so the line is ended here.
    std::fputc('\n', stderr);
  }
  if (!read) return fail("no password given (standard input ended)");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kelvo::release
