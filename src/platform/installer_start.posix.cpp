#include "platform/installer_start.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "util/windows_command_line.hpp"

extern char** environ;

namespace kelvo::platform {
namespace {

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const auto path = environment_variable("PATH");
  if (!path) return std::nullopt;
  std::string_view folders = *path;
  while (true) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// A bare name is looked up on PATH; "msiexec.exe" may be installed there without its suffix.
std::optional<std::filesystem::path> resolve(const std::string& file) {
  if (file.find('/') != std::string::npos) return std::filesystem::path(file);
  if (auto found = find_on_path(file)) return found;
  if (file.ends_with(".exe")) return find_on_path(std::string_view(file).substr(0, file.size() - 4));
  return std::nullopt;
}

Result<void> system_failure(int code) {
  return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

}  // namespace

Result<void> start_installer(const std::string& file, const std::string& parameters) {
  const auto program = resolve(file);
  if (!program) return system_failure(ENOENT);
  // The installer was just written without execute permission; a program found on PATH already has it.
  struct stat status {};
  if (::stat(program->c_str(), &status) == 0 && (status.st_mode & S_IXUSR) == 0) {
    ::chmod(program->c_str(), status.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
  }

  std::vector<std::string> arguments = util::split_windows_arguments(parameters);
  arguments.insert(arguments.begin(), program->string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the installer outlives us and ignores our terminal's signals.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The installer passes our environment on to the new version it starts, which then waits for this
  // process, ending right after this, instead of handing over to it.
  set_environment_variable(relaunch_mark_variable, "1");
  pid_t child = 0;
  // The C library reports a failed exec (a file that is no program, a folder that forbids running) here.
  const int error = posix_spawn(&child, program->c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    ::unsetenv(std::string(relaunch_mark_variable).c_str());  // this process runs on
    return system_failure(error);
  }
  return {};
}

}  // namespace kelvo::platform
