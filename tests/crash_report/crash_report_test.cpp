// A crash as the maker meets it afterwards: a child copy of this program installs the crash report, then
// dereferences a null pointer. The record in the log names the version and what happened; on Linux a
// backtrace follows it; on Windows a minidump lies beside the log (valid header, an exception stream with the
// access violation) and no more than the kept number of dumps remain, the newest kept whatever the clock did.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/crash_report.hpp"
#include "read_file.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

fs::path self;

using kelvo::testing::read_file;

[[noreturn]] void crash_with_report(const fs::path& log) {
  kelvo::platform::install_crash_report(log, "9.8.7");
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();  // not reached
}

// Runs this program as the crashing child; returns how it ended (the exit code, or on Linux the signal).
std::optional<long> run_crashing_child(const fs::path& log) {
#ifdef _WIN32
  std::wstring command = L"\"" + self.wstring() + L"\" --crash \"" + log.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No error box for the child's crash: the report is what is being tested.
  SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  std::optional<long> ended;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    ended = static_cast<long>(code);
  }
  CloseHandle(process.hProcess);
  return ended;
#else
  const std::string program = self.string(), log_text = log.string();
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--crash"), const_cast<char*>(log_text.c_str()),
                       nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) return std::nullopt;
  return WTERMSIG(status);
#endif
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("kelvo-crash-report-" + std::to_string(std::random_device{}()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

#ifdef _WIN32
std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

TEST(CrashReport, AnAccessViolationLeavesAMinidumpAndARecord) {
  Folder folder;
  const fs::path log = folder.path / "kelvo.log";
  // Dumps named by their time alone, written while the clock was years ahead: it has been set back since, so
  // the dumps that follow carry earlier times than these.
  const std::vector<std::string> earlier = {"kelvo-crash-20990101T000000000Z-1.dmp", "kelvo-crash-20990202T000000000Z-2.dmp",
                                            "kelvo-crash-20990303T000000000Z-3.dmp"};
  for (const auto& name : earlier) std::ofstream(folder.path / name) << "MDMP earlier";
  // Each crash takes the oldest dump's place; the second must not take the first one's dump for the oldest.
  for (int crash = 0; crash < 2; ++crash) {
    EXPECT_EQ(run_crashing_child(log), std::optional<long>(static_cast<long>(EXCEPTION_ACCESS_VIOLATION)));
  }

  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(folder.path)) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  std::sort(dumps.begin(), dumps.end());
  ASSERT_EQ(dumps.size(), static_cast<std::size_t>(kelvo::platform::kept_crash_dumps));
  EXPECT_TRUE(dumps[0].filename().string().starts_with("kelvo-crash-0000000001-")) << dumps[0];
  EXPECT_TRUE(dumps[1].filename().string().starts_with("kelvo-crash-0000000002-")) << dumps[1];
  EXPECT_EQ(dumps[2].filename(), earlier[2]);
  const std::string dump = read_file(dumps[1]);
  ASSERT_GE(dump.size(), 32u);
  EXPECT_EQ(dump.substr(0, 4), "MDMP");
  const std::uint32_t streams = u32(dump, 8), directory = u32(dump, 12);
  std::optional<std::uint32_t> exception_code;
  for (std::uint32_t i = 0; i < streams; ++i) {
    const std::size_t entry = directory + i * 12;
    if (u32(dump, entry) == 6) exception_code = u32(dump, u32(dump, entry + 8) + 8);  // ExceptionStream
  }
  EXPECT_EQ(exception_code, std::optional<std::uint32_t>(EXCEPTION_ACCESS_VIOLATION));

  const std::string record = read_file(log);
  EXPECT_NE(record.find(" ERROR kelvo::crash: Kelvo 9.8.7 crashed: exception 0xC0000005 at "), std::string::npos) << record;
  EXPECT_NE(record.find("; dump " + dumps[1].string()), std::string::npos) << record;
}
#else
TEST(CrashReport, AFatalSignalLeavesARecordWithABacktrace) {
  Folder folder;
  const fs::path log = folder.path / "kelvo.log";
  std::ofstream(log) << "an earlier record\n";
  EXPECT_EQ(run_crashing_child(log), std::optional<long>(SIGSEGV)) << "the process does not end as it would have";
  const std::string record = read_file(log);
  EXPECT_TRUE(record.starts_with("an earlier record\n")) << record;
  EXPECT_NE(record.find(" ERROR kelvo::crash: Kelvo 9.8.7 crashed: SIGSEGV (11) at "), std::string::npos) << record;
  // The backtrace: one line per frame, this program's among them.
  EXPECT_GE(std::count(record.begin(), record.end(), '\n'), 4) << record;
  EXPECT_NE(record.find(self.filename().string()), std::string::npos) << record;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  self = fs::absolute(argv[0]);
  if (argc == 3 && std::string(argv[1]) == "--crash") crash_with_report(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
