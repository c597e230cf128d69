/*
 * Answers requests under the internal origin from the embedded files. A full address is parsed and
 * checked against the origin first, then its path takes the same route as a bare path: look up the
 * asset, derive its content type, and cut the body to the requested range. Whatever fails on the
 * way, be it parsing, origin or lookup, ends in the same 404. Bodies are views that own nothing,
 * so the embedded bytes must outlive the answer.
 */
#include "shell/internal_origin_request.hpp"

#include <array>
#include <utility>

#include "permissions/internal_origin.hpp"
#include "shell/byte_range.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view not_found_body = "Not found\n";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Page files are web content: the types a browser needs to run them, the rest as plain bytes.
std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The match is on the end of the path and case-sensitive: "app.min.js" is JavaScript, while
  // "LOGO.PNG" falls through to plain bytes.
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The port and the credentials are compared too, so an address that merely shares the host is
// refused. Query and fragment play no part.
bool on_internal_origin(const net::Url& address, bool use_https_scheme) {
  const net::Url origin = permissions::internal_origin(use_https_scheme, permissions::InternalOriginForm::LocalhostHost);
  return address.scheme() == origin.scheme() && address.hostname() == origin.hostname() &&
         address.port() == origin.port() && address.username().empty() && address.password().empty();
}

// The body points at a constant with static lifetime, so the span stays valid after the return.
InternalResponse not_found() {
  return {404, "Not Found", "text/plain; charset=utf-8", bytes_of(not_found_body), {}, false};
}

}  // namespace

std::string internal_origin_request_filter(bool use_https_scheme) {
  return permissions::internal_origin(use_https_scheme, permissions::InternalOriginForm::LocalhostHost).href() + "*";
}

// Only the host decides; text that does not parse as an address gives false.
bool names_internal_host(std::string_view address) {
  auto parsed = net::Url::parse(address);
  return parsed && parsed->hostname() ==
                       permissions::internal_origin(false, permissions::InternalOriginForm::LocalhostHost).hostname();
}

// Each optional line brings its own leading line break, which is what keeps the text from ending
// in one.
std::string internal_response_headers(const InternalResponse& response) {
  std::string headers = "Content-Type: " + std::string(response.content_type);
  if (response.accepts_ranges) headers += "\nAccept-Ranges: bytes";
  if (!response.content_range.empty()) headers += "\nContent-Range: " + response.content_range;
  return headers;
}

InternalResponse answer_internal_path(const EmbeddedAssets* assets, std::string_view path, std::string_view range) {
  // Null assets are treated like an unknown path.
  const auto found = assets != nullptr ? find_asset(*assets, path) : std::nullopt;
  if (!found) return not_found();
  InternalResponse answer{200, "OK", content_type_for(found->path), *found->bytes, {}, true};
  // Starts from a complete 200 answer, which a range then narrows: first 100 and length 50 turn a
  // 1000-byte body into its bytes 100 to 149 with status 206.
  ByteRange wanted = byte_range(range, answer.body.size());
  switch (wanted.kind) {
    case ByteRange::Kind::whole: break;
    case ByteRange::Kind::part:
      answer.status = 206;
      answer.reason = "Partial Content";
      answer.body = answer.body.subspan(wanted.first, wanted.length);
      answer.content_range = std::move(wanted.content_range);
      break;
    case ByteRange::Kind::unsatisfiable:
      answer.status = 416;
      answer.reason = "Range Not Satisfiable";
      // The file's bytes are dropped, but the content range is still sent with the refusal.
      answer.body = {};
      answer.content_range = std::move(wanted.content_range);
      break;
  }
  return answer;
}

InternalResponse answer_internal_request(const EmbeddedAssets* assets, std::string_view address,
                                         bool use_https_scheme, std::string_view range) {
  auto parsed = net::Url::parse(address);
  if (!parsed || !on_internal_origin(*parsed, use_https_scheme)) return not_found();
  return answer_internal_path(assets, parsed->pathname(), range);
}

}  // namespace kelvo::shell
