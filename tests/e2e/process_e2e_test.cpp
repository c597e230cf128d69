// Ending and restarting the shell from its page.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both tests start the page server before the shell, wait for the page's report and then for the
// shell's exit code. The restart test goes on after that exit: a second report to the same server
// announces the new instance. Its `ChildProcess` covers the first process only, so the new one is
// looked up in /proc by program and arguments.
TEST(Process, ExitEndsTheShellWithThePagesCode) {
  ScratchFolder data;
  PageServer server("process/exit.html", KELVO_E2E_PORT);
  ChildProcess shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  const auto seen = server.wait_for_report("exit", 60s);
  ASSERT_TRUE(seen) << shell.standard_error();
  EXPECT_EQ((*seen)["refused"]["error"],
            "invalid args `code` for command `exit`: command exit missing required key code");
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
}

// The processes running `program` with exactly `arguments` after the program path.
std::vector<int> processes_running(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    const auto executable = fs::read_symlink(entry.path() / "exe", error);
    // `error` is set for entries without a readable `exe` link, such as plain files or a process
    // that has just ended. The link holds a resolved path, so `program` is made canonical to
    // compare equal.
    if (error || executable != fs::canonical(program)) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::string> parts;
    // Arguments in `cmdline` end in a NUL, so "prog\0--panel\0second argument\0" gives three parts
    // and a space splits nothing.
    for (std::size_t begin = 0; begin < text.size();) {
      const auto end = text.find('\0', begin);
      parts.push_back(text.substr(begin, end - begin));
      begin = end == std::string::npos ? text.size() : end + 1;
    }
    // The size is compared first: an empty `cmdline` gives no parts, and `parts.begin() + 1` must
    // not be reached then.
    if (parts.size() == arguments.size() + 1 && std::equal(arguments.begin(), arguments.end(), parts.begin() + 1)) {
      found.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return found;
}

TEST(Process, RestartStartsANewInstanceWithTheSameArgumentsOnceTheOldOneEndedWithZero) {
  ScratchFolder data;
  PageServer server("process/restart.html", KELVO_E2E_PORT);
  const std::vector<std::string> arguments{"--panel", "second argument"};
  // The new instance is no child of this test: end it however the test ends.
  struct EndRestarted {
    // A reference, so `arguments` has to be declared before this guard and outlive it.
    const std::vector<std::string>& arguments;
    ~EndRestarted() {
      for (int pid : processes_running(KELVO_E2E_PROGRAM, arguments)) kill(pid, SIGTERM);
    }
  } end_restarted{arguments};
  ScratchFolder state;
  ChildProcess shell(KELVO_E2E_PROGRAM, arguments,
                     {{"XDG_DATA_HOME", data.path().string()}, {"XDG_STATE_HOME", state.path().string()}});

  const auto first = server.wait_for_report("restart", 60s);
  ASSERT_TRUE(first) << shell.standard_error();
  EXPECT_EQ((*first)["visit"], 1);
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);

  const auto second = server.wait_for_report("restart", 60s);
  ASSERT_TRUE(second) << "no new instance reported";
  EXPECT_EQ((*second)["visit"], 2);
  // The old instance has been waited for above, so it cannot be counted here beside the new one.
  const auto running = processes_running(KELVO_E2E_PROGRAM, arguments);
  ASSERT_EQ(running.size(), 1u) << "the new instance runs with the same arguments";
  // Of the old instance's descriptors it holds the standard streams only: the log file is open once, its own.
  const fs::path log = state.path() / "com.velmarks.cms" / "logs" / "kelvo.log";
  int log_descriptors = 0;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(running.front()) / "fd")) {
    std::error_code error;
    // A descriptor closed since the listing gives an empty path, which does not match; a log
    // descriptor inherited from the old instance would make the count 2.
    if (fs::read_symlink(entry.path(), error) == log) ++log_descriptors;
  }
  EXPECT_EQ(log_descriptors, 1);
}

}  // namespace
}  // namespace kelvo::e2e
