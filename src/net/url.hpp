#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::net {

// A URL as the WHATWG URL Standard parses and serialises it. The object holds the serialisation and the
// offsets of its components, so every accessor is a view into href() and copies are one string copy.
//
// Accessors follow the standard's URL API getters: protocol() ends in ':', search() and hash() include
// their leading '?' / '#' and are empty when the component is null or empty. query() and fragment() tell
// null from empty. A default-constructed Url is an empty placeholder; only parse() makes a real one.
class Url {
 public:
  Url() = default;

  // Runs the basic URL parser on `input`, relative to `base` when given. Failure texts name what is wrong:
  // "relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address", …
  [[nodiscard]] static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // The serialisation (the standard's href); parse(href()) yields an equal Url.
  [[nodiscard]] const std::string& href() const noexcept { return href_; }
  [[nodiscard]] const std::string& serialize() const noexcept { return href_; }

  [[nodiscard]] std::string_view scheme() const noexcept;    // "https"
  [[nodiscard]] std::string_view protocol() const noexcept;  // "https:"
  [[nodiscard]] std::string_view username() const noexcept;
  [[nodiscard]] std::string_view password() const noexcept;
  [[nodiscard]] std::string_view host() const noexcept;      // hostname plus ":port" when a port is set
  [[nodiscard]] std::string_view hostname() const noexcept;  // IPv6 hosts keep their brackets
  [[nodiscard]] std::string_view port() const noexcept;      // "" when null or the scheme's default
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept;
  [[nodiscard]] std::string_view pathname() const noexcept;
  [[nodiscard]] std::string_view search() const noexcept;  // "?q" or ""
  [[nodiscard]] std::optional<std::string_view> query() const noexcept;
  [[nodiscard]] std::string_view hash() const noexcept;  // "#f" or ""
  [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;
  // ASCII serialisation of the origin; "null" for opaque origins.
  [[nodiscard]] std::string origin() const;

  [[nodiscard]] bool has_host() const noexcept { return has_host_; }
  [[nodiscard]] bool has_opaque_path() const noexcept { return opaque_path_; }
  [[nodiscard]] bool is_special() const noexcept;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class UrlParser;

  std::string href_;
  // Offsets into href_. Without a host, the credential and host offsets all equal path_begin_ (or the
  // position after "/." when that prefix keeps a path starting with "//" from reading as a host).
  std::size_t scheme_end_ = 0;  // index of the ':' after the scheme
  std::size_t username_end_ = 0;
  std::size_t host_begin_ = 0;
  std::size_t host_end_ = 0;
  std::size_t path_begin_ = 0;
  std::size_t query_begin_ = std::string::npos;     // index of '?'
  std::size_t fragment_begin_ = std::string::npos;  // index of '#'
  std::int32_t port_ = -1;                          // -1: null
  std::uint8_t scheme_kind_ = 0;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

}  // namespace kelvo::net
