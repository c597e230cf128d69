#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>

#include "platform/installer_start.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {
namespace {

// ShellExecuteW's own failure codes (0 to 32) as the system error each stands for, for when it leaves no
// last error; below 26 they are the system's codes already.
DWORD error_of_shell_result(std::intptr_t result) {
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
      return static_cast<DWORD>(result);
  }
}

}  // namespace

Result<void> start_installer(const std::string& file, const std::string& parameters) {
  const std::wstring wide_file = widen(file);
  const std::wstring wide_parameters = widen(parameters);
  SetLastError(ERROR_SUCCESS);
  const HINSTANCE started =
      ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
  // Above 32 means started; the value is no handle, only a number kept in that type for old programs.
  const auto result = reinterpret_cast<std::intptr_t>(started);
  if (result > 32) return {};
  const DWORD last = GetLastError();
  return fail(system_error_text(last != ERROR_SUCCESS ? last : error_of_shell_result(result)));
}

}  // namespace kelvo::platform
