#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/http_headers.hpp"
#include "net/server_certificate.hpp"
#include "net/url.hpp"
#include "util/error.hpp"

namespace kelvo::net {

// Redirects followed per request; one more fails it.
inline constexpr int max_redirects = 10;

struct HttpClientOptions {
  std::string user_agent{};  // "name/version"
  CertificateCheck certificate_check = CertificateCheck::Full;
  // For the whole request: connecting, every redirect, the answer and its body.
  std::optional<std::chrono::milliseconds> timeout{};
  // Every request, whatever its scheme, goes through this proxy (NO_PROXY does not apply). Unset: the
  // environment's proxies, chosen anew for each redirect by that request's scheme.
  std::optional<net::Url> proxy{};
  // No proxy at all, not even the environment's (a given proxy still wins).
  bool direct = false;
  // Largest body piece handed over at once (libcurl's default when unset); larger pieces mean fewer calls
  // for large downloads.
  std::optional<long> receive_buffer_size{};
  // Asked now and then during a request, whatever it is waiting for; true ends the request as a failure.
  std::function<bool()> cancelled{};
};

// The status line and headers of the final answer, after redirects.
struct ResponseHead {
  int status = 0;
  HeaderList headers{};
  net::Url url{};  // the address that gave this answer

  // The first value of the header `name` (compared without regard to case).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  // The first Content-Length header, when present and a length by parse_content_length.
  [[nodiscard]] std::optional<std::uint64_t> content_length() const;
};

enum class Flow { Continue, Stop };

// Receives an answer as it arrives: on_head once, before the first chunk, then on_chunk for each piece of
// the body. Either may return Flow::Stop to end the transfer early, which is not a failure. A failure after
// on_head was called is one of reading the body.
struct ResponseHandler {
  std::function<Flow(const ResponseHead& head)> on_head{};
  std::function<Flow(std::string_view chunk)> on_chunk{};
};

struct Response {
  ResponseHead head;
  std::string body;
};

// An HTTP/HTTPS client over libcurl: one per request (no connection outlives it). Only GET, only the http
// and https schemes. Failure texts name the address and give libcurl's reason.
class HttpClient {
 public:
  // Fails when libcurl cannot be set up or cannot use the options (for example a proxy of an unsupported
  // scheme).
  [[nodiscard]] static Result<HttpClient> create(HttpClientOptions options);

  HttpClient(HttpClient&&) noexcept = default;
  HttpClient& operator=(HttpClient&&) noexcept = default;
  ~HttpClient() = default;

  // GET `url` with `headers`, following redirects, streaming the final answer to `handler`.
  [[nodiscard]] Result<void> get(const net::Url& url, const HeaderList& headers,
                                 const ResponseHandler& handler);
  // GET with the whole body collected.
  [[nodiscard]] Result<Response> get(const net::Url& url, const HeaderList& headers);

  [[nodiscard]] const HttpClientOptions& options() const noexcept { return options_; }

 private:
  struct EasyHandleDeleter {
    void operator()(void* handle) const noexcept;
  };
  using EasyHandle = std::unique_ptr<void, EasyHandleDeleter>;

  HttpClient(HttpClientOptions options, EasyHandle handle)
      : options_(std::move(options)), handle_(std::move(handle)) {}

  HttpClientOptions options_;
  EasyHandle handle_;
};

}  // namespace kelvo::net
