#pragma once

#include <curl/curl.h>

#include "util/error.hpp"

namespace kelvo::net {

// The libcurl entry points the HTTP client calls.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_version_info) version_info;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// libcurl, with its process-wide state set up, once. On Linux it is loaded here, at the first request:
// a run that makes none never loads it nor the TLS libraries under it. Fails when it cannot be loaded or set
// up; later calls give the same answer.
[[nodiscard]] Result<const CurlLibrary*> curl_library();

}  // namespace kelvo::net
