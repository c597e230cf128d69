#pragma once

// Whether a calling page is one of the shell's own (local) or any other (remote).

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/url.hpp"

namespace kelvo::permissions {

enum class OriginKind : std::uint8_t { Local, Remote };

struct OriginClass {
  OriginKind kind = OriginKind::Remote;
  net::Url address;  // the remote page's full address; empty for local pages and unreadable addresses

  [[nodiscard]] static OriginClass local() { return {OriginKind::Local, {}}; }
  [[nodiscard]] static OriginClass remote(net::Url page) { return {OriginKind::Remote, std::move(page)}; }
  [[nodiscard]] bool is_local() const noexcept { return kind == OriginKind::Local; }
};

// Classifies the page at `page`. Local when its scheme, host and port all equal those of the shell's
// internal origin (exactly as the shell serves it, see internal_origin.hpp) or of the page source (the
// development address); remote otherwise. A host under `.localhost` on some other port is just a
// loopback server, and remote.
[[nodiscard]] OriginClass origin_class(const net::Url& page, const std::optional<net::Url>& page_source,
                                       const net::Url& internal_origin);

// The same from the calling document's address and security origin as the web view reports them. A
// document whose security origin is opaque (serialised "null": a sandboxed frame, say) is remote whatever
// its address; an empty security origin means the engine gave none, and the address alone decides. An
// address that does not parse is remote.
[[nodiscard]] OriginClass origin_class(std::string_view document_url, std::string_view security_origin,
                                       const std::optional<net::Url>& page_source,
                                       const net::Url& internal_origin);

}  // namespace kelvo::permissions
