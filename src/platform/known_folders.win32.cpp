#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.hpp"

namespace kelvo::platform {

std::optional<std::filesystem::path> local_data_folder() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result)) folder = std::filesystem::path(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace kelvo::platform
