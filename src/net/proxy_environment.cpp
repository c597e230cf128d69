/*
 * Reads each proxy setting under two spellings, then picks the one for a request's scheme, with
 * the catch-all as fallback.
 */
#include "net/proxy_environment.hpp"

#include "platform/environment.hpp"

namespace kelvo::net {
namespace {

std::string first_set(const EnvironmentProxies::Lookup& lookup, std::string_view upper,
                      std::string_view lower) {
  for (const auto name : {upper, lower}) {
    auto value = lookup(name);
    if (value && !value->empty()) return std::move(*value);
  }
  return {};
}

}  // namespace

EnvironmentProxies EnvironmentProxies::read(const Lookup& lookup) {
  // The conditional makes a copy, which this reference keeps alive until the function returns.
  const Lookup& get = lookup ? lookup : Lookup(platform::environment_variable);
  EnvironmentProxies proxies;
  proxies.http = first_set(get, "HTTP_PROXY", "http_proxy");
  proxies.https = first_set(get, "HTTPS_PROXY", "https_proxy");
  proxies.all = first_set(get, "ALL_PROXY", "all_proxy");
  proxies.no_proxy = first_set(get, "NO_PROXY", "no_proxy");
  return proxies;
}

const std::string& EnvironmentProxies::for_scheme(std::string_view scheme) const {
  // With `https` empty and `all` set, "https" yields `all`. The reference returned points into
  // this object.
  const std::string& specific = scheme == "https" ? https : scheme == "http" ? http : all;
  return specific.empty() ? all : specific;
}

}  // namespace kelvo::net
