#include "updater/installation_slot.hpp"

#include <string>

namespace kelvo::updater {

UpdaterResult<InstallationSlot::Claim> InstallationSlot::claim() {
  if (taken_->exchange(true)) {
    return updater_fail(UpdaterErrorKind::InstallationUnderWay, std::string(installation_under_way_text));
  }
  // No object of its own: what a claim holds is the flag, cleared when the last copy goes.
  return Claim(nullptr, [taken = taken_](void*) { *taken = false; });
}

}  // namespace kelvo::updater
