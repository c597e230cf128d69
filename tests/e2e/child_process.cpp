/*
 * Starts a program with its standard error on a pipe and collects what it writes there. The
 * constructor spawns the child; waiting and reading both pull the pipe into one buffer, and the
 * stored exit code tells the destructor whether there is still a process to kill.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace kelvo::e2e {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& extra_environment) {
  int pipe_fds[2];
  // Close-on-exec keeps both original descriptors out of the child; the copy made as descriptor 2
  // stays open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);

  std::vector<std::string> environment_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    // Inherited entries whose name is overridden are dropped, so no variable appears twice.
    if (!extra_environment.contains(text.substr(0, text.find('=')))) environment_text.push_back(text);
  }
  for (const auto& [name, value] : extra_environment) environment_text.push_back(name + "=" + value);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  stderr_fd_ = pipe_fds[0];
  // A throwing constructor never reaches the destructor, so the read end is closed here.
  if (error != 0) {
    close(stderr_fd_);
    throw std::runtime_error("cannot start " + program);
  }
  // Without this, draining would block whenever a running child is silent.
  fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (!exit_code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(stderr_fd_);
}

void ChildProcess::drain() {
  char buffer[4096];
  ssize_t count;
  while ((count = read(stderr_fd_, buffer, sizeof buffer)) > 0) stderr_.append(buffer, static_cast<size_t>(count));
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exit_code_) {
    // Reading on each round keeps a talkative child from blocking on a full pipe and never
    // exiting.
    drain();
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by signal becomes 128 plus its number: SIGKILL, 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pollfd wake{stderr_fd_, POLLIN, 0};
    poll(&wake, 1, 20);
  }
  drain();
  return exit_code_;
}

std::string ChildProcess::standard_error() {
  drain();
  return stderr_;
}

}  // namespace kelvo::e2e
