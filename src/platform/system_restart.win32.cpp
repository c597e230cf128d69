#include <windows.h>

#include <string>

#include "platform/system_restart.hpp"
#include "platform/wide_text.hpp"
#include "util/log.hpp"

namespace kelvo::platform {
namespace {

// What follows the program's name, by the rule the C runtime reads its first argument with: a quoted name
// ends at the next quote, an unquoted one at the first blank.
std::wstring_view arguments_of(std::wstring_view command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line.front() == L'"') {
    end = command_line.find(L'"', 1);
    end = end == std::wstring_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = command_line.size();
  }
  const std::size_t start = command_line.find_first_not_of(L" \t", end);
  return start == std::wstring_view::npos ? std::wstring_view() : command_line.substr(start);
}

long system_register(const wchar_t* arguments, unsigned long flags, void*) {
  return RegisterApplicationRestart(arguments, flags);
}

}  // namespace

void register_for_system_restart(const SystemRestart& wanted, std::wstring_view command_line,
                                 RegisterRestartCall call, void* context) {
  DWORD flags = 0;
  if (!wanted.after_crash) flags |= RESTART_NO_CRASH;
  if (!wanted.after_hang) flags |= RESTART_NO_HANG;
  if (!wanted.after_update) flags |= RESTART_NO_PATCH;
  if (!wanted.after_reboot) flags |= RESTART_NO_REBOOT;
  std::wstring arguments(arguments_of(command_line));
  // The system keeps at most this many characters, its end included; the program needs none of them.
  if (arguments.size() >= RESTART_MAX_CMD_LINE) {
    util::log(util::LogLevel::Warn, "kelvo::process",
              "the arguments are too long to be kept for a restart by the system; it restarts without them");
    arguments.clear();
  }
  const long status = call(arguments.empty() ? nullptr : arguments.c_str(), flags, context);
  if (FAILED(status)) {
    util::log(util::LogLevel::Warn, "kelvo::process",
              "the system will not restart the program after it ends it: " + hresult_text(status));
  }
}

void register_for_system_restart(const SystemRestart& wanted) {
  register_for_system_restart(wanted, GetCommandLineW(), system_register, nullptr);
}

}  // namespace kelvo::platform
