/*
 * Gives the program its own arguments and path, starts a second copy of it and ends it. For a
 * relaunch, relaunch_self joins the path from executable_path, the original command line and an
 * environment block holding a mark. The new process can detect that mark once through
 * take_relaunch_mark, which removes it as it reads.
 */
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

std::vector<std::string> own_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program's name; a failed parse gives an empty list.
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

Result<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(system_error_text(GetLastError()));
    // A cut path fills the buffer, so only a length below its size is accepted. A path of 300
    // characters fails at 260 and fits at 520.
    if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// This process's environment with the relaunch mark added, as CreateProcessW takes it.
std::wstring environment_with_relaunch_mark() {
  const std::wstring mark = widen(relaunch_mark_variable) + L"=";
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      // Drops a mark inherited from an earlier relaunch, so the block holds it once; the "="
      // spares variables whose names merely begin alike.
      if (text.starts_with(mark)) continue;
      block.append(text);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  block += mark + L"1";
  block.push_back(L'\0');
  // The null before this one closes the mark's entry; this one ends the block.
  block.push_back(L'\0');
  return block;
}

}  // namespace

Result<void> relaunch_self() {
  auto executable = executable_path();
  if (!executable) return error_of(executable);
  // The command line as this process received it: the same arguments, quoted as they were.
  std::wstring command_line = GetCommandLineW();
  // Only the standard handles go over, however other handles of ours were made.
  std::vector<HANDLE> inherited;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    DWORD flags = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags)) continue;
    // Output and error may share one handle, and CreateProcessW rejects a list naming a handle
    // twice.
    if (std::find(inherited.begin(), inherited.end(), handle) != inherited.end()) continue;
    // A handle in the list must be inheritable.
    if ((flags & HANDLE_FLAG_INHERIT) == 0 && !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) continue;
    inherited.push_back(handle);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SIZE_T size = 0;
  // This call is expected to fail; it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)) {
    return fail(system_error_text(GetLastError()));
  }
  // The list keeps a pointer to the handles, not a copy, so `inherited` must stay unchanged until
  // the list is deleted.
  const bool listed =
      !inherited.empty() && UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                      inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  std::wstring environment = environment_with_relaunch_mark();
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(executable->c_str(), command_line.data(), nullptr, nullptr, listed ? TRUE : FALSE,
                                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                      nullptr, &startup.StartupInfo, &process);
  // Saved first, as deleting the list could overwrite the thread's last error.
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started) return fail(system_error_text(error));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

bool take_relaunch_mark() {
  const std::wstring name = widen(relaunch_mark_variable);
  // Without a buffer the call returns the size needed, terminator included: 2 for the value "1", 0
  // when unset.
  const bool marked = GetEnvironmentVariableW(name.c_str(), nullptr, 0) != 0;
  SetEnvironmentVariableW(name.c_str(), nullptr);
  return marked;
}

void exit_process(int code) {
  // ExitProcess never returns and unwinds no stack, so buffered output is written out first.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace kelvo::platform
