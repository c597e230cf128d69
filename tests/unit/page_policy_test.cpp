// What a page may open or ask of the engine: the one table both backends follow.
#include <gtest/gtest.h>

#include "shell/page_policy.hpp"

namespace kelvo::shell {
namespace {

TEST(PagePolicy, OnlyTheUsersHttpAddressesLeaveForTheBrowserAsTheirSerialisation) {
  const struct {
    const char* address;
    const char* opened;  // null: dropped
  } gestures[] = {
      {"https://example.com/docs?page=2#top", "https://example.com/docs?page=2#top"},
      {"http://example.com", "http://example.com/"},
      {"HTTPS://Example.COM/a b", "https://example.com/a%20b"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x"},
      {"  https://example.com/\t", "https://example.com/"},
      {"https://user@example.com/", nullptr},
      {"https://user:secret@example.com/", nullptr},
      {"https://:secret@example.com/", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,<p>hi</p>", nullptr},
      {"blob:https://example.com/0f6a", nullptr},
      {"about:blank", nullptr},
      {"ftp://example.com/file", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"kelvo://localhost/index.html", nullptr},
      {"ms-settings:privacy", nullptr},
      {"/relative/path", nullptr},
      {"https://exa mple.com/", nullptr},
      {"http://[::1", nullptr},
      {"", nullptr},
  };
  for (const auto& row : gestures) {
    const auto opened = new_window_browser_address(row.address, /*user_initiated=*/true);
    if (row.opened == nullptr) {
      EXPECT_FALSE(opened) << row.address << " -> " << *opened;
    } else {
      EXPECT_EQ(opened, std::optional<std::string>(row.opened)) << row.address;
    }
    EXPECT_FALSE(new_window_browser_address(row.address, /*user_initiated=*/false)) << row.address;
  }
}

TEST(PagePolicy, NoPermissionNoDownloadAndOnlyThePagesOwnDrops) {
  for (const auto kind : {PagePermission::camera, PagePermission::microphone, PagePermission::geolocation,
                          PagePermission::notifications, PagePermission::clipboard, PagePermission::device_info,
                          PagePermission::media_key_system, PagePermission::pointer_lock, PagePermission::other}) {
    EXPECT_FALSE(grant_permission(kind)) << static_cast<int>(kind);
  }
  EXPECT_FALSE(allow_download());
  EXPECT_TRUE(engine_takes_drop(DropSource::same_view, true));
  EXPECT_FALSE(engine_takes_drop(DropSource::elsewhere, true));
}

// The window's `dragDropEnabled`, on unless configured off, keeps drops from elsewhere the shell's; off, they
// are the engine's as in a browser. The page's own always are.
TEST(PagePolicy, DropsFromElsewhereFollowTheWindowsDragDropSetting) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "dragDropEnabled" : "dragDropEnabled off");
    EXPECT_TRUE(engine_takes_drop(DropSource::same_view, enabled));
    EXPECT_EQ(engine_takes_drop(DropSource::elsewhere, enabled), !enabled);
  }
}

TEST(PagePolicy, OnlyWhatThePageKeepsForItselfOutlivesARun) {
  const struct {
    StoredData kind;
    bool kept;
  } rows[] = {
      {StoredData::service_workers, false}, {StoredData::http_cache, false}, {StoredData::cache_storage, false},
      {StoredData::app_cache, false},       {StoredData::other, false},      {StoredData::local_storage, true},
      {StoredData::cookies, true},          {StoredData::indexed_db, true},
  };
  for (const auto& row : rows) EXPECT_EQ(keep_between_runs(row.kind), row.kept) << static_cast<int>(row.kind);
}

TEST(PagePolicy, OnlyThePageSourcesSiteKeepsItsDataBetweenRuns) {
  const auto page_source = *net::Url::parse("http://app.example.com:5173/index.html");
  const struct {
    const char* site;
    bool kept;
  } rows[] = {
      {"app.example.com", true}, {"APP.Example.com", true}, {"example.com", true},  // the domain that holds it
      {"other.example.com", false}, {"localhost", false},
      {"example.org", false},    {"xample.com", false},        {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(keep_site_data(row.site, page_source), row.kept) << row.site;
  EXPECT_TRUE(keep_site_data("localhost", *net::Url::parse("kelvo://localhost/")));
  EXPECT_FALSE(keep_site_data("127.0.0.1", *net::Url::parse("kelvo://localhost/")));
}

TEST(PagePolicy, OnlyTheShellsOwnPagesTakeTheWindowToAnotherSite) {
  const auto local = [](std::string_view address) { return address.starts_with("http://127.0.0.1:5173/"); };
  const struct {
    const char* address;
    std::optional<std::string_view> initiator;
    bool leaves;
  } rows[] = {
      {"https://example.com/", "http://127.0.0.1:5173/", true},
      {"https://example.com/", "http://127.0.0.1:5173/app/page.html", true},
      {"https://example.com/", "https://example.com/framed.html", false},
      {"https://example.com/", "http://127.0.0.1:5174/", false},
      {"https://example.com/", std::nullopt, false},  // a document that withheld its address
      {"http://127.0.0.1:5173/next.html", "https://example.com/framed.html", true},
      {"about:blank", std::nullopt, true},
      {"data:text/html,notice", std::nullopt, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(main_frame_may_leave(row.address, row.initiator, local), row.leaves)
        << row.address << " from " << row.initiator.value_or("(none)");
  }
}

TEST(PagePolicy, ThePageSourcesHostUnderAnotherPortOrSchemeIsNotLoaded) {
  const auto page_source = *net::Url::parse("http://localhost:5173/");
  const struct {
    const char* address;
    bool loaded;
  } rows[] = {
      {"http://localhost:5173/other.html", true}, {"http://LOCALHOST:5173/", true},
      {"http://localhost:5174/", false},          {"https://localhost:5173/", false},
      {"https://localhost/", false},              {"http://127.0.0.1:5174/", true},
      {"http://app.localhost:5174/", true},       {"about:blank", true},
      {"kelvo://localhost/index.html", true},     {"not an address", true},
  };
  for (const auto& row : rows) EXPECT_EQ(window_may_load(row.address, page_source), row.loaded) << row.address;
  EXPECT_TRUE(window_may_load("http://localhost:5174/", *net::Url::parse("kelvo://localhost/")));
}

TEST(PagePolicy, ThePageSourceAndTheInternalOriginPrint) {
  const auto internal = *net::Url::parse("kelvo://localhost/");
  EXPECT_EQ(printing_origins(*net::Url::parse("http://127.0.0.1:5173/app/"), internal),
            (std::vector<std::string>{"kelvo://localhost", "http://127.0.0.1:5173"}));
  EXPECT_EQ(printing_origins(std::nullopt, *net::Url::parse("https://kelvo.localhost/")),
            (std::vector<std::string>{"https://kelvo.localhost"}));
}

}  // namespace
}  // namespace kelvo::shell
