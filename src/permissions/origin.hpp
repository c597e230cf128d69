#pragma once

// Whether a calling page is one of the shell's own (local) or any other (remote).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "util/url.hpp"

namespace kelvo::permissions {

enum class OriginKind : std::uint8_t { Local, Remote };

struct OriginClass {
  OriginKind kind = OriginKind::Remote;
  util::Url address;  // the remote page's full address; empty for local pages and unreadable addresses

  [[nodiscard]] static OriginClass local() { return {OriginKind::Local, {}}; }
  [[nodiscard]] static OriginClass remote(util::Url page) { return {OriginKind::Remote, std::move(page)}; }
  [[nodiscard]] bool is_local() const noexcept { return kind == OriginKind::Local; }
};

// Classifies the page at `page`. Local, tested in this order: the shell's asset origin (scheme and host);
// the page source's scheme, host and port (`page_source`, the development address; without one the asset
// origin); a host `<name>.localhost` or the scheme `<name>` of a registered custom scheme.
[[nodiscard]] OriginClass origin_class(const util::Url& page, const std::optional<util::Url>& page_source,
                                       std::span<const std::string_view> custom_schemes = {});

// The same from the calling document's address as the web view reports it. An address that does not
// parse is remote.
[[nodiscard]] OriginClass origin_class(std::string_view document_url,
                                       const std::optional<util::Url>& page_source,
                                       std::span<const std::string_view> custom_schemes = {});

}  // namespace kelvo::permissions
