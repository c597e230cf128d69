#include "permissions/origin.hpp"

#include "main_window.hpp"

namespace kelvo::permissions {
namespace {

constexpr std::string_view secure_scheme = "https";
constexpr std::string_view localhost_suffix = ".localhost";

// The asset origin follows the page: on the secure scheme for a secure page, on the plain one otherwise.
const util::Url& asset_origin_for(const util::Url& page) {
  static const util::Url plain = internal_origin(false);
  static const util::Url secure = internal_origin(true);
  return page.scheme() == secure_scheme ? secure : plain;
}

bool same_scheme_host_port(const util::Url& a, const util::Url& b) {
  return a.scheme() == b.scheme() && a.hostname() == b.hostname() && a.port() == b.port();
}

bool is_custom_scheme_page(const util::Url& page, std::span<const std::string_view> custom_schemes) {
  const std::string_view host = page.hostname();
  for (const std::string_view name : custom_schemes) {
    if (host.size() == name.size() + localhost_suffix.size() && host.starts_with(name) &&
        host.ends_with(localhost_suffix)) {
      return true;
    }
    // Where the engine registers the custom scheme itself (the GTK backend), the shell's own pages live
    // at `<name>://localhost/...` rather than under a `.localhost` host; they are just as local.
    if (page.scheme() == name) return true;
  }
  return false;
}

}  // namespace

OriginClass origin_class(const util::Url& page, const std::optional<util::Url>& page_source,
                         std::span<const std::string_view> custom_schemes) {
  const util::Url& assets = asset_origin_for(page);
  if (page.scheme() == assets.scheme() && page.hostname() == assets.hostname()) return OriginClass::local();
  if (same_scheme_host_port(page, page_source ? *page_source : assets)) return OriginClass::local();
  if (is_custom_scheme_page(page, custom_schemes)) return OriginClass::local();
  return OriginClass::remote(page);
}

OriginClass origin_class(std::string_view document_url, const std::optional<util::Url>& page_source,
                         std::span<const std::string_view> custom_schemes) {
  auto page = util::Url::parse(document_url);
  if (!page) return OriginClass::remote({});
  return origin_class(*page, page_source, custom_schemes);
}

}  // namespace kelvo::permissions
