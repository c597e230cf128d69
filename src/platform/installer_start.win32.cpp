#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/installer_start.hpp"
#include "platform/process.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

void start_installer(const std::string& file, const std::string& parameters) {
  const std::wstring wide_file = widen(file);
  const std::wstring wide_parameters = widen(parameters);
  // The installer passes our environment on to the new version it starts, which then waits for this
  // process, ending right after this, instead of handing over to it.
  SetEnvironmentVariableW(widen(relaunch_mark_variable).c_str(), L"1");
  ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
}

}  // namespace kelvo::platform
