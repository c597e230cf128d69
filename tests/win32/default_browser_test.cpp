// Handing an address to the user's browser goes through the handler the system has for its scheme: here a
// scheme of the test's own, whose handler is the stand-in installer that records how it was started.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/default_browser.hpp"
#include "wait_until.hpp"

namespace kelvo::platform {
namespace {

constexpr wchar_t scheme_key[] = L"kelvo-browser-test";

std::wstring windows_path(std::string_view path) {
  std::wstring result = path.starts_with('/') ? L"Z:" : L"";
  for (char c : path) result.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return result;
}

// The scheme and its handler for the test's life.
struct SchemeHandler {
  SchemeHandler() {
    const std::wstring command = L"\"" + windows_path(KELVO_TEST_INSTALLER) + L"\" \"%1\"";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, scheme_key, L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
    const std::wstring open = std::wstring(scheme_key) + L"\\shell\\open\\command";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, open.c_str(), nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  ~SchemeHandler() { RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme_key); }
};

TEST(DefaultBrowser, HandsTheAddressToItsSchemesHandlerAsOneArgument) {
  const auto record = std::filesystem::temp_directory_path() / "kelvo-default-browser-record";
  std::filesystem::remove(record);
  SetEnvironmentVariableW(L"KELVO_TEST_INSTALLER_RECORD", record.c_str());
  SchemeHandler handler;

  const std::string address = "kelvo-browser-test://example/a%20b?c=d&e=f";
  open_in_default_browser(address);
  ASSERT_TRUE(kelvo::test::wait_until([&] { return std::filesystem::exists(record); }, std::chrono::seconds(60)))
      << "the handler was never started";
  {
    std::ifstream in(record);
    std::string program, command_line, argument, extra;
    std::getline(in, program);
    std::getline(in, command_line);
    std::getline(in, argument);
    EXPECT_EQ(argument, address);
    EXPECT_FALSE(std::getline(in, extra)) << "more than one argument: " << extra;
  }
  std::filesystem::remove(record);
}

}  // namespace
}  // namespace kelvo::platform
