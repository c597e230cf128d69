/*
 * Maps each folder kind to a known-folder identifier and asks the shell for its path. Several
 * kinds share one identifier, so data, cache and log files are not kept apart by the folder alone.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.hpp"

namespace kelvo::platform {
namespace {

const KNOWNFOLDERID& folder_id(UserFolder folder) {
  switch (folder) {
    case UserFolder::Home:
      return FOLDERID_Profile;
    case UserFolder::Data:
    case UserFolder::Config:
      return FOLDERID_RoamingAppData;
    case UserFolder::LocalData:
    case UserFolder::Cache:
    case UserFolder::Log:
      return FOLDERID_LocalAppData;
    case UserFolder::Desktop:
      return FOLDERID_Desktop;
    case UserFolder::Documents:
      return FOLDERID_Documents;
    case UserFolder::Downloads:
      return FOLDERID_Downloads;
    case UserFolder::Pictures:
      return FOLDERID_Pictures;
    case UserFolder::Music:
      return FOLDERID_Music;
    case UserFolder::Videos:
      return FOLDERID_Videos;
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return FOLDERID_Profile;
}

}  // namespace

std::optional<std::filesystem::path> user_folder(UserFolder folder) {
  PWSTR path = nullptr;
  // KF_FLAG_DONT_VERIFY: report the folder as configured even when it has not been made yet.
  const HRESULT result = SHGetKnownFolderPath(folder_id(folder), KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::filesystem::path> found;
  // The path object copies the text, so it must be built before the shell's buffer is freed.
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') found = std::filesystem::path(path);
  // Needed whether or not the lookup succeeded; a null pointer is accepted.
  CoTaskMemFree(path);
  return found;
}

}  // namespace kelvo::platform
