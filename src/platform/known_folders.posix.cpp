#include "platform/environment.hpp"
#include "platform/known_folders.hpp"

namespace kelvo::platform {

std::optional<std::filesystem::path> local_data_folder() {
  // An XDG path must be absolute; a relative one is to be ignored.
  if (auto data_home = environment_variable("XDG_DATA_HOME"); data_home && data_home->starts_with('/')) {
    return std::filesystem::path(*data_home);
  }
  if (auto home = environment_variable("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace kelvo::platform
