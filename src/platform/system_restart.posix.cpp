#include "platform/system_restart.hpp"

namespace kelvo::platform {

// No system here restarts a program it ended.
void register_for_system_restart(const SystemRestart&) {}

}  // namespace kelvo::platform
