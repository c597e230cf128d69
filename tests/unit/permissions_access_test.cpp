/*
 * Asks resolve_access whether a command identifier, called from a window, a web view and an
 * origin, is permitted, and checks the entries it keeps; an empty result means refusal. The first
 * tests vary one of these at a time against the shipped permission set, while later ones build
 * their own sets from grants over the catalogue to reach rules about remote pages, denials and
 * order. Kept entries are compared by address with the set's own table, so a set has to outlive
 * what was kept from it. The last test exercises the label patterns on their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/internal_origin.hpp"
#include "permissions/access.hpp"
#include "shipped_permissions.hpp"

namespace {

using namespace kelvo::permissions;
using kelvo::net::Url;

using kelvo::testing::shipped_permissions;

// The parse result is dereferenced without a check, so the address passed in must be one that
// parses.
OriginClass remote(std::string_view address) { return OriginClass::remote(*Url::parse(address)); }

// The refused rows are near misses: a wrong case, a trailing space, a hyphen for an underscore, a
// missing prefix or an extra part. Each must fail, since an identifier is looked up as it stands
// and not tidied first.
TEST(PermissionsAccess, AdmitsOnlyPermittedIdentifiersByTheirExactText) {
  const struct {
    std::string_view identifier;
    bool admitted;
  } cases[] = {
      {"plugin:window|set_theme", true},
      {"plugin:window|title", true},
      {"plugin:app|vorle_version", true},
      {"plugin:resources|close", true},
      {"plugin:process|restart", true},
      {"plugin:updater|download_and_install", true},
      {"plugin:window|set_title", false},
      {"plugin:window|close", false},
      {"plugin:webview|set_webview_zoom", false},
      {"plugin:log|log", false},  // in the catalogue, but not granted
      {"plugin:macos-fps|anything", false},
      {"plugin:app", false},
      {"plugin:app|", false},
      {"plugin:app|version|x", false},
      {"plugin:window|Title", false},
      {"Plugin:window|title", false},
      {"plugin:window|title ", false},
      {"plugin:window|set-theme", false},
      {"window|title", false},
      {"version", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Labels and origin are ones the shipped set admits, so the identifier alone decides the
    // outcome.
    const KeptEntries kept = resolve_access(shipped_permissions(), c.identifier, "main", "main", OriginClass::local());
    EXPECT_EQ(!kept.empty(), c.admitted) << c.identifier;
    if (c.admitted) {
      // The size is asserted before the first entry is read, because indexing an empty result
      // would be invalid.
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(&kept[0], &shipped_permissions().permitted(c.identifier)->front()) << "entries come from the table";
    }
  }
}

// The labels differ from "main" by a suffix, a capital, a missing letter, a leading space or by
// being empty, so a prefix match or a trimmed comparison would show up here.
TEST(PermissionsAccess, AdmitsOnlyTheWindowLabelledMain) {
  const struct {
    std::string_view window;
    std::string_view webview;
    bool admitted;
  } cases[] = {
      {"main", "main", true},   {"main", "other", true},  // no web-view patterns: the window decides
      {"main2", "main", false}, {"Main", "main", false}, {"mai", "main", false},
      {" main", "main", false}, {"", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        !resolve_access(shipped_permissions(), "plugin:window|title", c.window, c.webview, OriginClass::local()).empty(),
        c.admitted)
        << '"' << c.window << "\" / \"" << c.webview << '"';
  }
}

TEST(PermissionsAccess, RefusesRemotePagesEverything) {
  const std::optional<Url> dev = *Url::parse("http://localhost:5173/");
  for (const std::string_view identifier :
       {"plugin:window|title", "plugin:process|exit", "plugin:updater|check", "plugin:updater|install"}) {
    const kelvo::net::Url internal = kelvo::permissions::internal_origin(false);
    // Several of these differ from the development address in one respect only: the port, the host
    // or the scheme. Each such difference makes the page remote.
    for (const std::string_view page : {"http://localhost:5174/", "http://127.0.0.1:5173/", "https://localhost:5173/",
                                        "http://example.com/", "http://kelvo.localhost:8788/"}) {
      EXPECT_TRUE(resolve_access(shipped_permissions(), identifier, "main", "main", origin_class(page, "", dev, internal)).empty())
          << identifier << " from " << page;
    }
    // The same identifiers are admitted from the development address, whatever the path, and from
    // the internal origin. This shows that the refusals above come from the page's address and not
    // from the identifiers.
    for (const std::string_view page : {std::string_view("http://localhost:5173/index.html"),
                                        std::string_view(internal.href())}) {
      EXPECT_FALSE(resolve_access(shipped_permissions(), identifier, "main", "main", origin_class(page, "", dev, internal)).empty())
          << identifier << " from " << page;
    }
  }
}

// The shell's grant uses none of these; a grant that does must still be honoured as written.
TEST(PermissionsAccess, HonoursWebviewPatternsRemoteEntriesDenialsAndGrantOrder) {
  // The first grant covers local pages by window or web view, the second covers only remote pages
  // under its address pattern. The third allows and denies the close command for every window; it
  // names no remote address, yet its denial must also stop the remote page that the second grant
  // would admit.
  std::vector<Grant> grants{
      {.window_patterns = {"tool-*"},
       .webview_patterns = {"panel-?"},
       .permissions = {"core:window:allow-title"}},
      {.window_patterns = {"main"},
       .local = false,
       .remote_address_patterns = {"https://*.example.com/*"},
       .permissions = {"core:window:allow-title", "core:window:allow-close"}},
      {.window_patterns = {"*"}, .permissions = {"core:window:allow-close", "core:window:deny-close"}},
  };
  const auto set = PermissionSet::create(make_catalogue(), grants);
  ASSERT_TRUE(set.has_value()) << set.error().message;
  const OriginClass local = OriginClass::local();
  const OriginClass partner = remote("https://app.example.com/panel");
  const OriginClass stranger = remote("https://example.org/");
  // The origin is held as a pointer, so the three origins above must stay alive while the rows are
  // used. Only the first two grants permit the title command, and no row satisfies both, so the
  // count is 0 or 1.
  const struct {
    std::string_view window;
    std::string_view webview;
    const OriginClass* origin;
    std::size_t kept;
  } title_cases[] = {
      {"anything", "panel-1", &local, 1},  // the web-view pattern matches
      {"tool-x", "anything", &local, 1},   // else the window pattern
      {"tools", "panel-12", &local, 0},    // neither
      {"tool-x", "panel-1", &partner, 0},  // a local entry never admits a remote page
      {"main", "main", &partner, 1},       // the remote entry does, for its addresses
      {"main", "main", &stranger, 0},     {"main", "main", &local, 0},  // and never a local page
  };
  for (const auto& c : title_cases) {
    EXPECT_EQ(resolve_access(*set, "plugin:window|title", c.window, c.webview, *c.origin).size(), c.kept)
        << c.window << " / " << c.webview << " / "
        << (c.origin->is_local() ? "local" : c.origin->address.href());
  }
  // Denied by one grant: refused whatever the others permit.
  EXPECT_TRUE(resolve_access(*set, "plugin:window|close", "main", "main", partner).empty());
}

// Six grants permit the same command, so the table holds six entries for it in grant order. The
// third one, at index 2, names the window "other" and must drop out without disturbing the order
// of the rest.
TEST(PermissionsAccess, KeepsManyEntriesInTableOrder) {
  std::vector<Grant> grants;
  for (int i = 0; i < 6; ++i) {
    grants.push_back({.window_patterns = {i == 2 ? "other" : "m*"}, .permissions = {"process:default"}});
  }
  const auto set = PermissionSet::create(make_catalogue(), grants);
  ASSERT_TRUE(set.has_value());
  const auto& table = *set->permitted("plugin:process|exit");
  KeptEntries kept = resolve_access(*set, "plugin:process|exit", "main", "main", OriginClass::local());
  // The result is moved before it is checked, so its entries must survive a move as well as the
  // filtering.
  const KeptEntries moved = std::move(kept);
  // The loop below indexes the five expected positions by the size of the result, so a wrong size
  // has to end the test first.
  ASSERT_EQ(moved.size(), 5u);
  const std::size_t expected[] = {0, 1, 3, 4, 5};
  for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(&moved[i], &table[expected[i]]);
}

// "?" stands for exactly one character and "*" for any run, even an empty one. For "a*b" on "abxb"
// the star must take "bx": stopping at the first "b" would leave text over and miss the match. The
// last row has no "b" to find and many ways to share out the letters among the stars, which is
// costly for a matcher that tries them all.
TEST(PermissionsAccess, GlobPatternsMatchWholeLabelsCaseSensitively) {
  const struct {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"", "", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"*", "", true},
      {"?", "", false},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*-2", "main-2", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*b", "abxb", true},
      {"a*b", "abx", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlobPattern(std::string(c.pattern)).matches(c.label), c.matches)
        << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
