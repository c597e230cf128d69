#include "net/proxy_environment.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kelvo::net {
namespace {

EnvironmentProxies read_from(std::map<std::string, std::string, std::less<>> variables) {
  return EnvironmentProxies::read([variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

TEST(ProxyEnvironment, ChoosesByRequestScheme) {
  struct Case {
    std::map<std::string, std::string, std::less<>> variables;
    std::string http;
    std::string https;
    std::string no_proxy;
  };
  const Case cases[] = {
      {{}, "", "", ""},
      // The upper-case HTTP_PROXY counts, which libcurl alone would ignore.
      {{{"HTTP_PROXY", "http://p:1"}}, "http://p:1", "", ""},
      {{{"http_proxy", "http://p:2"}}, "http://p:2", "", ""},
      {{{"HTTP_PROXY", "http://upper"}, {"http_proxy", "http://lower"}}, "http://upper", "", ""},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://lower"}}, "http://lower", "", ""},
      {{{"HTTPS_PROXY", "http://s:3"}}, "", "http://s:3", ""},
      {{{"https_proxy", "http://s:4"}}, "", "http://s:4", ""},
      {{{"ALL_PROXY", "socks5h://a:5"}}, "socks5h://a:5", "socks5h://a:5", ""},
      {{{"all_proxy", "http://a:6"}, {"HTTPS_PROXY", "http://s:7"}}, "http://a:6", "http://s:7", ""},
      {{{"NO_PROXY", "localhost,.example"}, {"no_proxy", "other"}}, "", "", "localhost,.example"},
      {{{"no_proxy", "*"}}, "", "", "*"},
  };
  for (const auto& c : cases) {
    const auto proxies = read_from(c.variables);
    EXPECT_EQ(proxies.for_scheme("http"), c.http);
    EXPECT_EQ(proxies.for_scheme("https"), c.https);
    EXPECT_EQ(proxies.no_proxy, c.no_proxy);
  }
}

}  // namespace
}  // namespace kelvo::net
