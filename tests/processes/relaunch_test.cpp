// The restart's new process: this test program started again by relaunch_self. It carries the relaunch mark
// and none of the old process's descriptors but the standard streams.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.hpp"
#include "read_file.hpp"
#include "wait_until.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* relaunch_report_variable = "KELVO_TEST_RELAUNCH_REPORT";
constexpr const char* relaunch_descriptor_variable = "KELVO_TEST_RELAUNCH_DESCRIPTOR";

// In the relaunched copy, before any test runs: says whether it holds the old process's descriptor, and ends.
const bool relaunched_copy = [] {
  const char* report = std::getenv(relaunch_report_variable);
  const char* descriptor = std::getenv(relaunch_descriptor_variable);
  if (report == nullptr || descriptor == nullptr || !kelvo::platform::take_relaunch_mark()) return false;
  const bool held = ::fcntl(std::atoi(descriptor), F_GETFD) != -1;
  const bool mark_kept = std::getenv(kelvo::platform::relaunch_mark_variable.data()) != nullptr;
  std::ofstream(fs::path(report).concat(".part")) << (held ? "held" : "closed") << (mark_kept ? " marked" : "") << "\n";
  fs::rename(fs::path(report).concat(".part"), report);
  ::_exit(0);
}();

TEST(Relaunch, TheNewProcessIsMarkedAndHoldsNoDescriptorButTheStandardStreams) {
  ASSERT_FALSE(relaunched_copy);
  const fs::path report = fs::temp_directory_path() / ("kelvo-relaunch-" + std::to_string(::getpid()));
  fs::remove(report);
  const int inheritable = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC: only the relaunch keeps it back
  ASSERT_GE(inheritable, 0);
  ::setenv(relaunch_report_variable, report.c_str(), 1);
  ::setenv(relaunch_descriptor_variable, std::to_string(inheritable).c_str(), 1);
  const auto relaunched = kelvo::platform::relaunch_self();
  ::unsetenv(relaunch_report_variable);
  ::unsetenv(relaunch_descriptor_variable);
  ASSERT_TRUE(relaunched) << relaunched.error().message;
  EXPECT_EQ(std::getenv(kelvo::platform::relaunch_mark_variable.data()), nullptr) << "the mark is the new process's alone";

  ASSERT_TRUE(kelvo::test::wait_until([&] { return fs::exists(report); }, 30s)) << "the new process did not report";
  EXPECT_EQ(kelvo::testing::read_file(report), "closed\n");
  fs::remove(report);
  ::close(inheritable);
}

}  // namespace
