/*
 * Fetches the addresses of two functions from a DLL in a given folder and remembers the outcome
 * per folder. A request takes the lock and looks the folder up; on a miss it loads the library,
 * resolves both names and stores either the filled struct or the error. A failed load is therefore
 * remembered too, and asking again for that folder returns the same error.
 */
#include "shell/win32/webview2_loader.hpp"

#include <map>
#include <mutex>

#include "platform/environment.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::shell {
namespace {

template <class Function>
Result<Function> entry_point(HMODULE library, const char* name, const std::filesystem::path& file) {
  const FARPROC address = GetProcAddress(library, name);
  if (address == nullptr) {
    return fail(platform::narrow(file.wstring()) + " has no entry point " + name + ": " +
                platform::system_error_text(GetLastError()));
  }
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// The DLL_LOAD_DIR search flag needs a fully qualified path, so `folder` must be absolute.
Result<WebView2Loader> load_from(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / webview2_loader_file;
  // Only this file: no search through the current folder or PATH, where anyone could have put one.
  HMODULE library = LoadLibraryExW(file.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    return fail("cannot load the WebView2 loader " + platform::narrow(file.wstring()) + ": " +
                platform::system_error_text(GetLastError()));
  }
  WebView2Loader loader;
  auto create = entry_point<decltype(loader.create_environment)>(library, "CreateCoreWebView2EnvironmentWithOptions", file);
  auto version =
      entry_point<decltype(loader.available_browser_version)>(library, "GetAvailableCoreWebView2BrowserVersionString", file);
  // One missing name is enough to unload the library, so no half-filled loader gets out; with both
  // missing, the first error is reported.
  if (!create || !version) {
    FreeLibrary(library);
    return std::unexpected(!create ? create.error() : version.error());
  }
  loader.create_environment = *create;
  loader.available_browser_version = *version;
  return loader;  // the library stays loaded for the life of the process
}

}  // namespace

Result<WebView2Loader> load_webview2_loader(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, Result<WebView2Loader>> loaded;
  std::lock_guard lock(mutex);
  auto it = loaded.find(folder);
  // Loading happens under the lock, so two threads asking at once cannot both load the folder.
  if (it == loaded.end()) it = loaded.emplace(folder, load_from(folder)).first;
  return it->second;
}

Result<WebView2Loader> load_webview2_loader() { return load_webview2_loader(platform::resource_folder()); }

}  // namespace kelvo::shell
