// The Windows program started as a user starts it, its window found and closed as a user closes it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "started_program.hpp"
#include "wait_until.hpp"

namespace {

using namespace std::chrono_literals;

// The registry entry through which the shell finds an installed WebView2 Runtime (per user).
constexpr wchar_t runtime_key[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

void pretend_runtime_installed(bool installed) {
  if (installed) {
    const wchar_t version[] = L"120.0.2210.91";
    RegSetKeyValueW(HKEY_CURRENT_USER, runtime_key, L"pv", REG_SZ, version, sizeof version);
  } else {
    RegDeleteKeyW(HKEY_CURRENT_USER, runtime_key);
  }
}

std::wstring texts_of(HWND dialog) {
  std::wstring texts;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM collected) -> BOOL {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        *reinterpret_cast<std::wstring*>(collected) += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The window itself, from a build that leaves the web view engine out: with the engine, no window opens
// where no runtime can run.
TEST(Win32Program, OpensTitledKelvoAt1440By900AndClosingItEndsWithZero) {
  pretend_runtime_installed(true);
  StartedProgram program(KELVO_WINDOW_PROGRAM);
  const auto window = program.wait_for_window(L"Kelvo", 60s);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  RECT client{};
  GetClientRect(*window, &client);
  const UINT dpi = GetDpiForWindow(*window);
  EXPECT_EQ(MulDiv(client.right - client.left, 96, static_cast<int>(dpi)), 1440);
  EXPECT_EQ(MulDiv(client.bottom - client.top, 96, static_cast<int>(dpi)), 900);

  // Where no page has drawn, the window shows its theme's background, never the system's white.
  const COLORREF dark = RGB(0x16, 0x19, 0x1e), light = RGB(0xf4, 0xf5, 0xf7);
  COLORREF shown = CLR_INVALID;
  const bool themed = kelvo::test::wait_until(
      [&] {
        HDC context = GetDC(*window);
        shown = GetPixel(context, 20, 20);
        ReleaseDC(*window, context);
        return shown == dark || shown == light;
      },
      30s);
  EXPECT_TRUE(themed) << "the client area shows 0x" << std::hex << shown;

  PostMessageW(*window, WM_CLOSE, 0, 0);
  const auto code = program.wait_for_exit(30s);
  ASSERT_TRUE(code) << "still running after its window was closed";
  EXPECT_EQ(*code, 0u) << program.standard_error();
}

// The program with the WebView2 engine: no runtime in the registry, or one in the registry that the
// loader library beside the program cannot find. Either way the user is told once, before any window.
TEST(Win32Program, WithoutTheWebViewRuntimeTheDialogIsShownOnceAndEscEndsWith101) {
  for (const bool in_registry : {false, true}) {
    SCOPED_TRACE(in_registry ? "runtime named in the registry only" : "no runtime");
    pretend_runtime_installed(in_registry);
    StartedProgram program(KELVO_PROGRAM);
    const auto dialog = program.wait_for_window(L"Error", 60s);
    ASSERT_TRUE(dialog) << "no dialog titled Error";
    const std::wstring texts = texts_of(*dialog);
    EXPECT_NE(texts.find(L"Could not find the WebView2 Runtime."), std::wstring::npos);
    EXPECT_NE(texts.find(L"Make sure it is installed or download it from "), std::wstring::npos);
    EXPECT_NE(texts.find(L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/"), std::wstring::npos);
    EXPECT_NE(texts.find(L"You may have it installed on another user account, but it is not available for this one."),
              std::wstring::npos);
    EXPECT_FALSE(program.wait_for_window(L"Kelvo", 500ms)) << "no window before the runtime is found";

    // Esc as the keyboard delivers it: to the control that has the focus, the dialog's OK button.
    HWND focused = GetDlgItem(*dialog, IDOK);
    if (focused == nullptr) focused = *dialog;
    PostMessageW(focused, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(focused, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    const auto code = program.wait_for_exit(30s);
    ASSERT_TRUE(code) << "still running after Esc";
    EXPECT_EQ(*code, 101u);
    EXPECT_NE(program.standard_error().find("Failed to setup app: the WebView2 Runtime is not installed"),
              std::string::npos)
        << program.standard_error();
  }
  pretend_runtime_installed(true);
}

// The loader library ships beside the program and is taken from nowhere else: without it start-up
// ends with the reason, and no dialog sends the user after a runtime they already have.
TEST(Win32Program, WithoutTheLoaderBesideItTheProgramEndsWith101AndSaysWhy) {
  pretend_runtime_installed(true);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring alone = std::wstring(temp) + L"kelvo-without-loader.exe";
  ASSERT_TRUE(CopyFileW(windows_path(KELVO_PROGRAM).c_str(), alone.c_str(), FALSE));
  std::string alone_path;
  for (wchar_t c : alone) alone_path.push_back(static_cast<char>(c));
  {
    StartedProgram program(alone_path);
    const auto code = program.wait_for_exit(60s);
    ASSERT_TRUE(code) << "still running: a dialog or a window where there should be neither";
    EXPECT_EQ(*code, 101u);
    EXPECT_NE(program.standard_error().find("Failed to setup app: cannot load the WebView2 loader"), std::string::npos)
        << program.standard_error();
    EXPECT_NE(program.standard_error().find("WebView2Loader.dll"), std::string::npos) << program.standard_error();
  }
  DeleteFileW(alone.c_str());
}

// One instance per profile: a second start restores the first one's window and ends with 0.
TEST(Win32Program, ASecondStartShowsTheFirstWindowAndEndsWithZero) {
  pretend_runtime_installed(true);
  StartedProgram first(KELVO_WINDOW_PROGRAM);
  const auto window = first.wait_for_window(L"Kelvo", 60s);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  ShowWindow(*window, SW_MINIMIZE);
  ASSERT_TRUE(kelvo::test::wait_until([&] { return IsIconic(*window) != FALSE; }, 30s));

  {
    StartedProgram second(KELVO_WINDOW_PROGRAM);
    const auto code = second.wait_for_exit(60s);
    ASSERT_TRUE(code) << "the second start is still running";
    EXPECT_EQ(*code, 0u) << second.standard_error();
    EXPECT_NE(second.standard_error().find("INFO kelvo::instance: another instance is running: handing over"),
              std::string::npos)
        << second.standard_error();
  }
  EXPECT_TRUE(kelvo::test::wait_until([&] { return IsIconic(*window) == FALSE && IsWindowVisible(*window); }, 30s))
      << "the first window stays minimised";

  PostMessageW(*window, WM_CLOSE, 0, 0);
  const auto code = first.wait_for_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  EXPECT_NE(first.standard_error().find("INFO kelvo::instance: brought the window forward for a second launch"),
            std::string::npos)
      << first.standard_error();
}

TEST(Win32Program, FailingExtensionSettingsEndWith101AndSayWhyOnStandardError) {
  StartedProgram program(KELVO_FAILING_UPDATER_PROGRAM);
  const auto code = program.wait_for_exit(60s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 101u);
  EXPECT_NE(program.standard_error().find("`updater` settings block of `plugins`"), std::string::npos)
      << program.standard_error();
  EXPECT_NE(program.standard_error().find("missing field `pubkey`"), std::string::npos) << program.standard_error();
}

}  // namespace
