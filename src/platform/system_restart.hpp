#pragma once

// The system starting the program again after it ended it: Windows' Restart Manager, for an installer that
// replaces files the program holds and for the restart an update of the system needs. Nothing elsewhere.

#include <string_view>

namespace kelvo::platform {

// The ends after which the system starts the program again.
struct SystemRestart {
  bool after_crash = false;
  bool after_hang = false;
  bool after_update = false;  // an installer (or an update of the system) ended it to replace its files
  bool after_reboot = false;  // the system restarted for an update
};

// Asks the system to start the program again, with this start's arguments, when it ends the program in the
// ways `wanted` allows. A refusal is logged.
void register_for_system_restart(const SystemRestart& wanted);

#ifdef _WIN32
// The system's call (RegisterApplicationRestart): the arguments and its RESTART_NO_* flags; tests replace
// it, as Wine records nothing. `command_line` is the process's whole command line.
using RegisterRestartCall = long (*)(const wchar_t* arguments, unsigned long flags, void* context);
void register_for_system_restart(const SystemRestart& wanted, std::wstring_view command_line,
                                 RegisterRestartCall call, void* context);
#endif

}  // namespace kelvo::platform
