#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/process.hpp"

namespace kelvo::platform {

std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::string> arguments;
  std::size_t begin = 0;
  // Each argument ends in a NUL, so "app\0-x\0\0" gives "app", "-x" and an empty argument; a last
  // piece without a NUL is kept too.
  while (begin < text.size()) {
    const std::size_t end = text.find('\0', begin);
    arguments.emplace_back(text.substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  // Drops the program's own path; the list is empty when the file could not be read.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message() + " (os error " + std::to_string(error.value()) + ")");
  return path;
}

Result<void> relaunch_self() {
  auto executable = executable_path();
  if (!executable) return error_of(executable);
  const std::string program = executable->string();
  std::vector<std::string> arguments = own_arguments();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string mark = std::string(relaunch_mark_variable) + "=1";
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(std::string(relaunch_mark_variable) + "=")) environment.push_back(*entry);
  }
  environment.push_back(mark.data());
  environment.push_back(nullptr);
  // Only the standard streams go over, whatever else was opened without O_CLOEXEC.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  return {};
}

bool take_relaunch_mark() {
  const std::string name(relaunch_mark_variable);
  const bool marked = ::getenv(name.c_str()) != nullptr;
  ::unsetenv(name.c_str());
  return marked;
}

void exit_process(int code) {
  // Must come first, as _exit does not flush stdio buffers.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace kelvo::platform
