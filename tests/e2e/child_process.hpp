#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::e2e {

// A program started by a test, with its standard error collected. Killed if still running when dropped.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments = {},
               const std::map<std::string, std::string>& extra_environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code once the process has ended within `limit`; nullopt if it is still running.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  // Everything written to standard error so far.
  std::string standard_error();
  [[nodiscard]] int pid() const { return pid_; }

 private:
  void drain();

  int pid_ = -1;
  int stderr_fd_ = -1;
  std::string stderr_;
  std::optional<int> exit_code_;
};

}  // namespace kelvo::e2e
