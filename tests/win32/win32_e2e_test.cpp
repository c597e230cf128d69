// The Windows program started as a user starts it, its window found and closed as a user closes it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Build paths are host paths; the Windows side sees the host's root as drive Z:.
std::wstring windows_path(std::string_view path) {
  std::wstring result = path.starts_with('/') ? L"Z:" : L"";
  for (char c : path) result.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return result;
}

class StartedProgram {
 public:
  explicit StartedProgram(std::string_view program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end_, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = INVALID_HANDLE_VALUE;
    startup.hStdError = write_end;
    std::wstring command_line = L"\"" + windows_path(program) + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(write_end);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    process_id_ = process.dwProcessId;
    reader_ = std::thread([this] {
      char buffer[4096];
      DWORD count = 0;
      while (ReadFile(read_end_, buffer, sizeof buffer, &count, nullptr) && count > 0) stderr_.append(buffer, count);
    });
  }

  ~StartedProgram() {
    if (!exit_code_) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    if (reader_.joinable()) reader_.join();
    CloseHandle(read_end_);
    CloseHandle(process_);
  }

  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds limit) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    exit_code_ = code;
    reader_.join();
    return code;
  }

  // Valid once the program has ended.
  const std::string& standard_error() const { return stderr_; }

  std::optional<HWND> wait_for_window(const wchar_t* title, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, title); window != nullptr;
           window = FindWindowExW(nullptr, window, nullptr, title)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id_ && IsWindowVisible(window)) return window;
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HANDLE read_end_ = nullptr;
  std::thread reader_;
  std::string stderr_;
  std::optional<DWORD> exit_code_;
};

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
