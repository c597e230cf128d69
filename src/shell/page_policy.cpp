#include "shell/page_policy.hpp"

#include "net/url.hpp"
#include "util/ascii.hpp"

namespace kelvo::shell {

std::optional<std::string> new_window_browser_address(std::string_view address, bool user_initiated) {
  // Without the user's gesture a page could open the browser as often as it likes.
  if (!user_initiated) return std::nullopt;
  auto url = net::Url::parse(address);
  if (!url) return std::nullopt;
  // Other schemes would reach local files, scripts or other programs through the browser.
  if (url->scheme() != "http" && url->scheme() != "https") return std::nullopt;
  // "https://known.example@elsewhere.example/" reads as one site and goes to another.
  if (!url->username().empty() || !url->password().empty()) return std::nullopt;
  return url->href();
}

bool window_may_load(std::string_view address, const net::Url& page_source) {
  const auto cookies = [](const net::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; };
  auto url = net::Url::parse(address);
  if (!url || !cookies(*url) || !cookies(page_source)) return true;
  return !util::equal_ignoring_ascii_case(url->hostname(), page_source.hostname()) ||
         url->origin() == page_source.origin();
}

bool main_frame_may_leave(std::string_view address, std::optional<std::string_view> initiator,
                          const std::function<bool(std::string_view address)>& is_local_address) {
  auto url = net::Url::parse(address);
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || is_local_address(address)) return true;
  return initiator && is_local_address(*initiator);
}

bool grant_permission(PagePermission) { return false; }

bool allow_download() { return false; }

bool keep_between_runs(StoredData kind) {
  return kind == StoredData::local_storage || kind == StoredData::cookies || kind == StoredData::indexed_db;
}

namespace {

// Whether `site` is `host` or a domain that holds it ("example.com" holds "app.example.com"), ignoring case.
bool site_holds(std::string_view site, std::string_view host) {
  if (site.empty()) return false;
  if (util::equal_ignoring_ascii_case(site, host)) return true;
  return host.size() > site.size() && host[host.size() - site.size() - 1] == '.' &&
         util::equal_ignoring_ascii_case(site, host.substr(host.size() - site.size()));
}

}  // namespace

bool keep_site_data(std::string_view site, const net::Url& page_source) {
  return site_holds(site, page_source.hostname());
}

bool page_fullscreen_takes_window() { return false; }

bool page_may_print(bool main_frame_local) { return main_frame_local; }

std::vector<std::string> printing_origins(const std::optional<net::Url>& page_source,
                                          const net::Url& internal_origin) {
  // The internal scheme is not one the URL standard gives an origin to; the engine serialises it as
  // scheme and host.
  std::vector<std::string> origins{std::string(internal_origin.scheme()) + "://" + std::string(internal_origin.host())};
  if (page_source) origins.push_back(page_source->origin());
  return origins;
}

bool page_devtools_stay_on(bool tools_open, bool main_frame_local) { return tools_open && main_frame_local; }

bool engine_takes_drop(DropSource source, bool shell_takes_drops) {
  return source == DropSource::same_view || !shell_takes_drops;
}

}  // namespace kelvo::shell
