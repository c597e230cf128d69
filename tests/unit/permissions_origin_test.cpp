#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "permissions/origin.hpp"

namespace {

using kelvo::permissions::origin_class;
using kelvo::permissions::OriginKind;
using kelvo::util::Url;

constexpr auto Local = OriginKind::Local;
constexpr auto Remote = OriginKind::Remote;
constexpr std::array<std::string_view, 1> linux_schemes{"kelvo"};
constexpr std::array<std::string_view, 2> two_schemes{"assets", "kelvo"};

std::optional<Url> url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return *Url::parse(text);
}

TEST(PermissionsOrigin, ClassifiesPagesByAssetOriginPageSourceAndCustomSchemes) {
  constexpr std::string_view dev = "http://localhost:5173/";
  const struct {
    std::string_view page;
    std::string_view page_source;  // empty: none configured
    std::span<const std::string_view> schemes;
    OriginKind expected;
  } cases[] = {
      // The development address: same scheme, host and port only.
      {"http://localhost:5173/", dev, {}, Local},
      {"http://localhost:5173/deep/page.html?q=1#top", dev, {}, Local},
      {"http://localhost:5174/", dev, {}, Remote},
      {"http://localhost/", dev, {}, Remote},
      {"https://localhost:5173/", dev, {}, Remote},
      {"ws://localhost:5173/", dev, {}, Remote},
      {"http://127.0.0.1:5173/", dev, {}, Remote},
      {"http://localhost.evil.example:5173/", dev, {}, Remote},
      {"http://example.com/", dev, {}, Remote},
      // The asset origin: scheme and host, whatever the port, on http or on https.
      {"http://kelvo.localhost/index.html", dev, {}, Local},
      {"https://kelvo.localhost/", dev, {}, Local},
      {"http://KELVO.localhost:8080/", dev, {}, Local},
      {"http://sub.kelvo.localhost/", dev, {}, Remote},
      {"ftp://kelvo.localhost/", dev, {}, Remote},
      // Without a page source the asset origin stands in for it; the loopback server is then foreign.
      {"http://kelvo.localhost/", "", {}, Local},
      {"http://localhost:5173/", "", {}, Remote},
      // Custom schemes: `<name>.localhost` hosts, and the scheme itself where the engine serves it.
      {"kelvo://localhost/index.html", dev, linux_schemes, Local},
      {"kelvo://localhost/index.html", dev, {}, Remote},
      {"http://assets.localhost/x", dev, two_schemes, Local},
      {"http://assets.localhost/x", dev, linux_schemes, Remote},
      {"http://xassets.localhost/", dev, two_schemes, Remote},
      {"http://assets.localhost.example/", dev, two_schemes, Remote},
      {"http://assets.localhostx/", dev, two_schemes, Remote},
      // Addresses that are no page of ours.
      {"about:blank", dev, linux_schemes, Remote},
      {"data:text/html,hi", dev, linux_schemes, Remote},
      {"file:///tmp/page.html", dev, linux_schemes, Remote},
      {"not an address", dev, linux_schemes, Remote},
      {"", dev, linux_schemes, Remote},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_class(c.page, url(c.page_source), c.schemes).kind, c.expected)
        << c.page << " against " << (c.page_source.empty() ? "no page source" : c.page_source);
  }
}

TEST(PermissionsOrigin, RemotePagesCarryTheirFullAddress) {
  const auto remote = origin_class("http://localhost:5174/a?b#c", url("http://localhost:5173/"));
  EXPECT_EQ(remote.kind, Remote);
  EXPECT_EQ(remote.address.href(), "http://localhost:5174/a?b#c");
  EXPECT_EQ(origin_class("http://localhost:5173/a", url("http://localhost:5173/")).address.href(), "");
}

}  // namespace
