#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::net {

// The proxies the environment asks for: HTTP_PROXY / http_proxy for plain HTTP, HTTPS_PROXY / https_proxy
// for HTTPS, ALL_PROXY / all_proxy for both, host exclusions from NO_PROXY / no_proxy. The upper-case name
// is looked at first; an empty value counts as unset.
struct EnvironmentProxies {
  std::string http;
  std::string https;
  std::string all;
  std::string no_proxy;

  using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
  // Reads the variables through `lookup`; by default the process environment.
  [[nodiscard]] static EnvironmentProxies read(const Lookup& lookup = {});

  // The proxy for a request of `scheme` ("http" or "https"); empty: go direct.
  [[nodiscard]] const std::string& for_scheme(std::string_view scheme) const;
};

}  // namespace kelvo::net
