/*
 * Runs the Python page server as a child process and turns the lines it prints into reports a test
 * can wait for. The constructor returns only once the child says it is listening, so a program
 * started afterwards finds the port open. All reads share one pipe and buffer_, and a wait drops
 * the lines ahead of its report, so reports must be awaited in the order they arrive.
 */
#include "page_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace kelvo::e2e {

PageServer::PageServer(const std::string& page, int port, const std::string& folder)
    : PageServer(page, port, folder, {}, {}) {}

PageServer::PageServer(const std::string& page, int port, const std::string& folder, const std::string& certificate,
                       const std::string& key) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  const std::string port_text = std::to_string(port);
  // Without a certificate the null ends the argument list early, and the key after it is not
  // passed.
  const char* argv[] = {"/usr/bin/python3", KELVO_PAGE_SERVER, port_text.c_str(), folder.c_str(), page.c_str(),
                        certificate.empty() ? nullptr : certificate.c_str(), key.c_str(), nullptr};
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, read would never report the end of the output if
  // the child died.
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (error != 0) throw std::runtime_error("cannot start the page server");
  const auto line = read_line(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  if (!line || !line->starts_with("listening ")) throw std::runtime_error("the page server did not start");
  // The child names its actual port, which matters when 0 was asked for: "listening 8080" gives
  // 8080.
  port_ = std::stoi(line->substr(10));
}

PageServer::~PageServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  close(stdout_fd_);
}

std::optional<std::string> PageServer::read_line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Looked at before the deadline, so a line already received is returned even when time is up.
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{stdout_fd_, POLLIN, 0};
    // A timeout or an interrupting signal goes round again, and the deadline check decides.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t count = read(stdout_fd_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(count));
  }
}

std::optional<nlohmann::json> PageServer::wait_for_report(const std::string& name, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The closing space keeps "tray" from matching "tray-made".
  const std::string prefix = "report /report/" + name + " ";
  while (auto line = read_line(deadline)) {
    // With exceptions off, malformed JSON yields a discarded value instead of throwing.
    if (line->starts_with(prefix)) return nlohmann::json::parse(line->substr(prefix.size()), nullptr, false);
  }
  return std::nullopt;
}

}  // namespace kelvo::e2e
