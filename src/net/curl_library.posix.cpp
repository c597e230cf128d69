#include "net/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace kelvo::net {
namespace {

// The name of the library's ABI, which the program was built against (CURL_VERSION_BITS 7.16 and later).
constexpr char library_file[] = "libcurl.so.4";

template <class Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

Result<const CurlLibrary*> load() {
  void* library = dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return fail(std::string("the HTTP library could not be loaded: ") + (why ? why : library_file));
  }
  static CurlLibrary entries{};
  const bool complete = resolve(library, "curl_global_init", entries.global_init) &&
                        resolve(library, "curl_version_info", entries.version_info) &&
                        resolve(library, "curl_easy_init", entries.easy_init) &&
                        resolve(library, "curl_easy_setopt", entries.easy_setopt) &&
                        resolve(library, "curl_easy_perform", entries.easy_perform) &&
                        resolve(library, "curl_easy_cleanup", entries.easy_cleanup) &&
                        resolve(library, "curl_easy_strerror", entries.easy_strerror) &&
                        resolve(library, "curl_slist_append", entries.slist_append) &&
                        resolve(library, "curl_slist_free_all", entries.slist_free_all);
  if (!complete) return fail(std::string("the HTTP library could not be loaded: ") + library_file + " lacks a function");
  // Kept loaded for the life of the process, as a linked library would be.
  if (const CURLcode code = entries.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return fail(std::string("the HTTP library could not be set up: ") + entries.easy_strerror(code));
  }
  return &entries;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Result<const CurlLibrary*> loaded = load();
  return loaded;
}

}  // namespace kelvo::net
