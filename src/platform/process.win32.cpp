/*
 * Takes the arguments and program path from the Windows API as UTF-16, and starts a second copy of
 * the program with the command line it was given itself.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/process.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

std::vector<std::string> own_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program's name; a failed split gives a null array and so an empty
  // list.
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(narrow(wide[i]));
  // One block holds the pointers and the strings, so a single free after the conversion is enough.
  LocalFree(wide);
  return arguments;
}

Result<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(system_error_text(GetLastError()));
    // A length equal to the buffer's size means the path was cut, so the buffer doubles, 260 to
    // 520 and so on, until it fits.
    if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}

Result<void> relaunch_self() {
  auto executable = executable_path();
  if (!executable) return error_of(executable);
  // The command line as this process received it: the same arguments, quoted as they were.
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Makes the child use the three handles below; the call must also allow handle inheritance.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the own, mutable copy.
  if (!CreateProcessW(executable->c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return fail(system_error_text(GetLastError()));
  }
  // Closing these handles does not end the child.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

void exit_process(int code) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace kelvo::platform
