#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "updater/updater_error.hpp"

namespace kelvo::updater {

inline constexpr std::string_view installation_under_way_text = "an update is already being installed";

// One installation at a time: it holds the slot from the start of its download (or of the installation
// itself) until its installer has started or it has failed. Two installers started one after the other
// would race to replace the same files.
class InstallationSlot {
 public:
  // Kept by the installation under way; the slot is free again once the last copy is dropped.
  using Claim = std::shared_ptr<void>;

  // The slot, or InstallationUnderWay while another installation holds it.
  [[nodiscard]] UpdaterResult<Claim> claim();

 private:
  // Shared with the claims, which may outlive the slot.
  std::shared_ptr<std::atomic<bool>> taken_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kelvo::updater
