#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>

#include "platform/installer_start.hpp"
#include "platform/shell_execute_error.hpp"
#include "platform/process.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

unsigned long shell_execute_error(std::intptr_t result, unsigned long last_error) noexcept {
  if (last_error != ERROR_SUCCESS) return last_error;
  // Below 26 the codes are the system's own already.
  switch (result) {
    case 0:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      return static_cast<unsigned long>(result);
  }
}

Result<void> start_installer(const std::string& file, const std::string& parameters) {
  const std::wstring wide_file = widen(file);
  const std::wstring wide_parameters = widen(parameters);
  // The installer passes our environment on to the new version it starts, which then waits for this
  // process, ending right after this, instead of handing over to it.
  const std::wstring mark = widen(relaunch_mark_variable);
  SetEnvironmentVariableW(mark.c_str(), L"1");
  SetLastError(ERROR_SUCCESS);
  const HINSTANCE started =
      ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
  // Above 32 means started; the value is no handle, only a number kept in that type for old programs.
  const auto result = reinterpret_cast<std::intptr_t>(started);
  if (result > 32) return {};
  const DWORD error = GetLastError();
  SetEnvironmentVariableW(mark.c_str(), nullptr);  // this process runs on
  return fail(system_error_text(shell_execute_error(result, error)));
}

}  // namespace kelvo::platform
