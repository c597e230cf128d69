/*
 * Checks how a page address is sorted into local or remote, and which internal origin the shell
 * uses on each platform. The tests build an internal origin, pass it to the classifier with a page
 * address, a security origin and an optional page source, and compare the kind that comes back.
 * Tables drive most cases, and the origin form is given explicitly where the outcome would
 * otherwise depend on the platform. The remaining tests cover the opaque origin and the address
 * that a result carries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "permissions/internal_origin.hpp"
#include "permissions/origin.hpp"

namespace {

using kelvo::permissions::origin_class;
using kelvo::permissions::OriginKind;
using kelvo::net::Url;

constexpr auto Local = OriginKind::Local;
constexpr auto Remote = OriginKind::Remote;
using kelvo::permissions::InternalOriginForm;

// Empty text stands for "no page source" and gives no value. Other text must parse, because the
// result is dereferenced without a check; use it only with literals known to be valid.
std::optional<Url> url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return *Url::parse(text);
}

TEST(PermissionsOrigin, InternalOriginIsExactlyWhatTheShellServes) {
  // The first argument chooses between http and https, and only the `LocalhostHost` form reacts to
  // it. With its own scheme the origin is the same for both values.
  EXPECT_EQ(kelvo::permissions::internal_origin(false, InternalOriginForm::OwnScheme).href(), "kelvo://localhost/");
  EXPECT_EQ(kelvo::permissions::internal_origin(true, InternalOriginForm::OwnScheme).href(), "kelvo://localhost/");
  EXPECT_EQ(kelvo::permissions::internal_origin(false, InternalOriginForm::LocalhostHost).href(), "http://kelvo.localhost/");
  EXPECT_EQ(kelvo::permissions::internal_origin(true, InternalOriginForm::LocalhostHost).href(), "https://kelvo.localhost/");
#ifdef _WIN32
  // Without a form argument the platform decides, so the expected origin differs between Windows
  // and the other systems.
  EXPECT_EQ(kelvo::permissions::internal_origin(false).href(), "http://kelvo.localhost/");
#else
  EXPECT_EQ(kelvo::permissions::internal_origin(false).href(), "kelvo://localhost/");
#endif
}

TEST(PermissionsOrigin, ClassifiesPagesByInternalOriginAndPageSource) {
  constexpr std::string_view dev = "http://localhost:5173/";
  // Naming the forms explicitly lets the rows for both engines run on every platform.
  const Url gtk = kelvo::permissions::internal_origin(false, InternalOriginForm::OwnScheme);
  const Url webview2 = kelvo::permissions::internal_origin(false, InternalOriginForm::LocalhostHost);
  const Url webview2_https = kelvo::permissions::internal_origin(true, InternalOriginForm::LocalhostHost);
  const struct {
    std::string_view page;
    std::string_view page_source;  // empty: none configured
    // A reference to one of the three origins above, which must stay alive as long as the table.
    const Url& internal;
    OriginKind expected;
  } cases[] = {
      // The development address: same scheme, host and port only.
      {"http://localhost:5173/", dev, gtk, Local},
      {"http://localhost:5173/deep/page.html?q=1#top", dev, gtk, Local},
      {"http://localhost:5174/", dev, gtk, Remote},
      {"http://localhost/", dev, gtk, Remote},
      {"https://localhost:5173/", dev, gtk, Remote},
      {"ws://localhost:5173/", dev, gtk, Remote},
      {"http://127.0.0.1:5173/", dev, gtk, Remote},
      {"http://localhost.evil.example:5173/", dev, gtk, Remote},
      {"http://example.com/", dev, gtk, Remote},
      // GTK serves `kelvo://localhost` and nothing else: `kelvo.localhost` there is any loopback server.
      {"kelvo://localhost/index.html", dev, gtk, Local},
      {"kelvo://localhost:8788/", dev, gtk, Remote},
      {"kelvo://other/", dev, gtk, Remote},
      {"http://kelvo.localhost/", dev, gtk, Remote},
      {"http://kelvo.localhost:8788/", dev, gtk, Remote},
      // WebView2: the scheme the window serves, the host, and no port.
      {"http://kelvo.localhost/index.html", dev, webview2, Local},
      {"http://KELVO.localhost/", dev, webview2, Local},
      {"http://kelvo.localhost:80/", dev, webview2, Local},  // the scheme's default port is no port
      {"http://kelvo.localhost:8080/", dev, webview2, Remote},
      {"http://kelvo.localhost:8788/", dev, webview2, Remote},
      {"https://kelvo.localhost/", dev, webview2, Remote},
      {"https://kelvo.localhost/", dev, webview2_https, Local},
      {"https://kelvo.localhost:8443/", dev, webview2_https, Remote},
      {"http://sub.kelvo.localhost/", dev, webview2, Remote},
      {"ftp://kelvo.localhost/", dev, webview2, Remote},
      {"kelvo://localhost/", dev, webview2, Remote},
      {"http://assets.localhost/x", dev, webview2, Remote},
      // Without a page source only the internal origin is local; the loopback server is then foreign.
      {"kelvo://localhost/", "", gtk, Local},
      {"http://localhost:5173/", "", gtk, Remote},
      // Addresses that are no page of ours.
      {"about:blank", dev, gtk, Remote},
      {"data:text/html,hi", dev, gtk, Remote},
      {"file:///tmp/page.html", dev, gtk, Remote},
      {"not an address", dev, gtk, Remote},
      {"", dev, gtk, Remote},
  };
  for (const auto& c : cases) {
    // The security origin is left empty here, so the address alone decides. Page addresses are
    // passed as raw text because some rows, such as `not an address` and the empty one, must yield
    // remote instead of failing to parse beforehand.
    EXPECT_EQ(origin_class(c.page, "", url(c.page_source), c.internal).kind, c.expected)
        << c.page << " against " << (c.page_source.empty() ? "no page source" : c.page_source) << " and "
        << c.internal.href();
  }
}

// A sandboxed frame of the shell's own page runs with an opaque origin: whatever its address, it is remote.
TEST(PermissionsOrigin, OpaqueSecurityOriginIsRemote) {
  const std::optional<Url> dev = url("http://localhost:5173/");
  // This origin depends on the platform, so the loop below takes its page address from `href()`
  // and does not spell it out.
  const Url internal = kelvo::permissions::internal_origin(false);
  const struct {
    std::string_view security_origin;
    OriginKind expected;
  } cases[] = {
      {"http://localhost:5173", Local},
      {"", Local},  // the engine gave none: the address decides
      {"null", Remote},
  };
  for (const auto& c : cases) {
    // One page is local through the page source and the other through the internal origin. Both
    // would be local by address, so a remote result can only come from the security origin.
    for (const std::string& page : {std::string("http://localhost:5173/page.html"), internal.href()}) {
      const auto origin = origin_class(page, c.security_origin, dev, internal);
      EXPECT_EQ(origin.kind, c.expected) << page << " with origin " << c.security_origin;
      if (c.expected == Remote) {
        // Both addresses are already in the form `href()` writes, so the carried address can be
        // compared with the input text directly.
        EXPECT_EQ(origin.address.href(), page);
      }
    }
  }
}

TEST(PermissionsOrigin, RemotePagesCarryTheirFullAddress) {
  // Only the port differs from the page source, 5174 against 5173, which is enough to make the
  // page remote. Path, query and fragment must survive in the carried address.
  const auto remote = origin_class("http://localhost:5174/a?b#c", "", url("http://localhost:5173/"), kelvo::permissions::internal_origin(false));
  EXPECT_EQ(remote.kind, Remote);
  EXPECT_EQ(remote.address.href(), "http://localhost:5174/a?b#c");
  // A local result carries an empty address, so callers have to look at `kind` before they use
  // `address`.
  EXPECT_EQ(origin_class("http://localhost:5173/a", "", url("http://localhost:5173/"), kelvo::permissions::internal_origin(false)).address.href(), "");
}

}  // namespace
