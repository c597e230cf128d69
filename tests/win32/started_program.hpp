#pragma once

// A Windows program started as a user starts it, its standard error captured, its windows looked for.

#include <windows.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "wait_until.hpp"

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
    // Reads until the program has ended and the pipe holds nothing more. Not until the pipe's end: a process
    // the program started may hold its write end for longer (Wine's desktop process, when the program's
    // window was the first of the prefix's session).
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const bool ended = WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
        DWORD available = 0;
        if (!PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr)) return;  // every writer gone
        if (available > 0) {
          DWORD count = 0;
          if (!ReadFile(read_end_, buffer, sizeof buffer, &count, nullptr)) return;
          stderr_.append(buffer, count);
        } else if (ended) {
          return;
        } else {
          Sleep(20);
        }
      }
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

  // The program's hidden top-level window of `window_class` (its loop's own: tray icons report there).
  std::optional<HWND> message_window(const wchar_t* window_class) const {
    for (HWND window = FindWindowExW(nullptr, nullptr, window_class, nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, window_class, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == process_id_) return window;
    }
    return std::nullopt;
  }

  // A visible window of the program's with `title` (none: any), of `window_class` when one is given.
  std::optional<HWND> wait_for_window(const wchar_t* title, std::chrono::milliseconds limit,
                                      const wchar_t* window_class = nullptr) {
    return kelvo::test::wait_for(
        [&]() -> std::optional<HWND> {
          for (HWND window = FindWindowExW(nullptr, nullptr, window_class, title); window != nullptr;
               window = FindWindowExW(nullptr, window, window_class, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_id_ && IsWindowVisible(window)) return window;
          }
          return std::nullopt;
        },
        limit);
  }

 private:
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HANDLE read_end_ = nullptr;
  std::thread reader_;
  std::string stderr_;
  std::optional<DWORD> exit_code_;
};

}  // namespace
