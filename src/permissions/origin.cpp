/*
 * Sorts a calling page into local or remote by comparing scheme, host and port with at most two
 * known origins. The text overload first rules out unreadable addresses and opaque origins, then
 * passes the parsed address to the URL overload.
 */
#include "permissions/origin.hpp"

namespace kelvo::permissions {
namespace {

constexpr std::string_view opaque_origin = "null";

bool same_scheme_host_port(const net::Url& a, const net::Url& b) {
  return a.scheme() == b.scheme() && a.hostname() == b.hostname() && a.port() == b.port();
}

}  // namespace

OriginClass origin_class(const net::Url& page, const std::optional<net::Url>& page_source,
                         const net::Url& internal_origin) {
  if (same_scheme_host_port(page, internal_origin)) return OriginClass::local();
  if (page_source && same_scheme_host_port(page, *page_source)) return OriginClass::local();
  return OriginClass::remote(page);
}

OriginClass origin_class(std::string_view document_url, std::string_view security_origin,
                         const std::optional<net::Url>& page_source, const net::Url& internal_origin) {
  auto page = net::Url::parse(document_url);
  // The remote result carries an empty address here, since there is no parsed one to keep.
  if (!page) return OriginClass::remote({});
  // This must come before the address comparison, because a sandboxed frame can bear the shell's
  // own address and would otherwise count as local.
  if (security_origin == opaque_origin) return OriginClass::remote(std::move(*page));
  return origin_class(*page, page_source, internal_origin);
}

}  // namespace kelvo::permissions
