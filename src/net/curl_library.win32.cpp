#include "net/curl_library.hpp"

#include <string>

namespace kelvo::net {
namespace {

// Linked into the program: nothing to load.
const CurlLibrary linked{
    .global_init = curl_global_init,
    .version_info = curl_version_info,
    .easy_init = curl_easy_init,
    .easy_setopt = curl_easy_setopt,
    .easy_perform = curl_easy_perform,
    .easy_cleanup = curl_easy_cleanup,
    .easy_strerror = curl_easy_strerror,
    .slist_append = curl_slist_append,
    .slist_free_all = curl_slist_free_all,
};

Result<const CurlLibrary*> set_up() {
  if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return fail(std::string("the HTTP library could not be set up: ") + curl_easy_strerror(code));
  }
  return &linked;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Result<const CurlLibrary*> ready = set_up();
  return ready;
}

}  // namespace kelvo::net
