#include "platform/default_browser.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

extern char** environ;

namespace kelvo::platform {

void open_in_default_browser(const std::string& address) {
  // An argument vector, never a command line: the address is not read by any shell.
  std::string program = "xdg-open";
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the browser it starts ignores our terminal's signals.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  // The handler may run as long as the browser it starts; collected aside so that it leaves no zombie.
  if (error != 0) return;
  try {
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the finished handler stays a zombie until we exit, which harms nobody else.
  }
}

}  // namespace kelvo::platform
