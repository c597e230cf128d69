// The restart's new process under Windows: this test program started again by relaunch_self. It carries the
// relaunch mark and inherits no handle of the old process but the standard ones.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "read_file.hpp"
#include "wait_until.hpp"

namespace {

using namespace std::chrono_literals;

constexpr wchar_t win32_relaunch_report[] = L"KELVO_TEST_RELAUNCH_REPORT";
constexpr wchar_t win32_relaunch_handle[] = L"KELVO_TEST_RELAUNCH_HANDLE";

std::wstring variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// In the relaunched copy, before any test runs: says whether it holds the old process's handle, and ends.
const bool win32_relaunched_copy = [] {
  const std::wstring report = variable(win32_relaunch_report);
  const std::wstring handle = variable(win32_relaunch_handle);
  if (report.empty() || handle.empty() || !kelvo::platform::take_relaunch_mark()) return false;
  DWORD flags = 0;
  const HANDLE value = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(handle)));
  const bool held = GetHandleInformation(value, &flags) != FALSE;
  const std::filesystem::path part = std::filesystem::path(report).concat(L".part");
  std::ofstream(part, std::ios::binary) << (held ? "held" : "closed") << "\n";
  std::filesystem::rename(part, report);
  ExitProcess(0);
}();

TEST(Win32Relaunch, TheNewProcessIsMarkedAndInheritsNoHandleButTheStandardOnes) {
  ASSERT_FALSE(win32_relaunched_copy);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path report =
      std::filesystem::path(temp) / (L"kelvo-relaunch-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::remove(report);
  // Many handles first, so the inheritable one's value is one the new process has no handle of its own at.
  std::vector<HANDLE> filler;
  for (int i = 0; i < 300; ++i) filler.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE inheritable = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(inheritable, nullptr);
  SetEnvironmentVariableW(win32_relaunch_report, report.c_str());
  SetEnvironmentVariableW(win32_relaunch_handle,
                          std::to_wstring(reinterpret_cast<std::uintptr_t>(inheritable)).c_str());
  const auto relaunched = kelvo::platform::relaunch_self();
  SetEnvironmentVariableW(win32_relaunch_report, nullptr);
  SetEnvironmentVariableW(win32_relaunch_handle, nullptr);
  ASSERT_TRUE(relaunched) << relaunched.error().message;
  EXPECT_TRUE(variable(L"KELVO_RELAUNCHED").empty()) << "the mark is the new process's alone";

  ASSERT_TRUE(kelvo::test::wait_until([&] { return std::filesystem::exists(report); }, 60s))
      << "the new process did not report";
  EXPECT_EQ(kelvo::testing::read_file(report), "closed\n");
  std::filesystem::remove(report);
  CloseHandle(inheritable);
  for (HANDLE handle : filler) CloseHandle(handle);
}

}  // namespace
