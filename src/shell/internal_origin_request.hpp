#pragma once

// How a web view engine that intercepts requests itself answers those under the shell's internal origin.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_assets.hpp"

namespace kelvo::shell {

struct InternalResponse {
  int status = 404;
  std::string_view reason;        // "OK", "Partial Content", "Range Not Satisfiable" or "Not Found"
  std::string_view content_type;  // of the body
  std::span<const std::uint8_t> body;
  std::string content_range;      // of a 206 or 416 answer
  bool accepts_ranges = false;    // an embedded file, which takes Range requests
};

// The answer's header lines ("Name: value", one a line, no line end after the last).
std::string internal_response_headers(const InternalResponse& response);

// What the engine answers when the shell's answer could not be made or given: the request is the internal
// origin's still, and must never go on to the network.
inline constexpr int internal_failure_status = 500;
inline constexpr std::string_view internal_failure_reason = "Internal Server Error";

// The engine's filter for the requests to intercept: every path under the internal origin, which has
// no port of its own.
std::string internal_origin_request_filter(bool use_https_scheme);

// True for an address whose host is the internal origin's, by any scheme or port: where the engine cannot
// intercept such a request (a frame's, on an older runtime) it must not reach the network, which would
// hand it to whatever listens on this machine.
bool names_internal_host(std::string_view address);

// The answer to a request for `address`: the embedded file its path names (the part `range`, the request's
// Range header, asks for), or 404 with a fixed body. Addresses off the internal origin (another scheme,
// host or port, credentials) are never served.
InternalResponse answer_internal_request(const EmbeddedAssets* assets, std::string_view address,
                                         bool use_https_scheme, std::string_view range = {});

// The same for an engine that hands the shell the request's path alone (the internal scheme's).
InternalResponse answer_internal_path(const EmbeddedAssets* assets, std::string_view path,
                                      std::string_view range = {});

}  // namespace kelvo::shell
