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
  std::string_view reason;        // "OK" or "Not Found"
  std::string_view content_type;  // of the body
  std::span<const std::uint8_t> body;
};

// The engine's filter for the requests to intercept: every path under the internal origin, which has
// no port of its own.
std::string internal_origin_request_filter(bool use_https_scheme);

// True for an address whose host is the internal origin's, by any scheme or port: where the engine cannot
// intercept such a request (a frame's, on an older runtime) it must not reach the network, which would
// hand it to whatever listens on this machine.
bool names_internal_host(std::string_view address);

// The answer to a request for `address`: the embedded file its path names, or 404 with a fixed body.
// Addresses off the internal origin (another scheme, host or port, credentials) are never served.
InternalResponse answer_internal_request(const EmbeddedAssets* assets, std::string_view address,
                                         bool use_https_scheme);

}  // namespace kelvo::shell
