#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <exception>

#include "net/curl_library.hpp"
#include "net/proxy_environment.hpp"
#include "platform/this_platform.hpp"

namespace kelvo::net {
namespace {

using Clock = std::chrono::steady_clock;

// Loaded by the time any handle or list exists.
const CurlLibrary& curl() { return **curl_library(); }

struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// libcurl keeps process-wide state that must be set up once, before any handle exists.
Result<void> initialize_library() {
  if (auto library = curl_library(); !library) return error_of(std::move(library));
  return {};
}

bool library_has_https_proxy() {
  const curl_version_info_data* info = curl().version_info(CURLVERSION_NOW);
  return info != nullptr && (info->features & CURL_VERSION_HTTPS_PROXY) != 0;
}

Result<void> check_proxy(const net::Url& proxy) {
  const std::string_view scheme = proxy.scheme();
  if (proxy.hostname().empty())
    return fail("the proxy " + proxy.href() + " cannot be used: it names no host");
  if (scheme == "https" && !library_has_https_proxy()) {
    return fail("the proxy " + proxy.href() +
                " cannot be used: this build's TLS library has no HTTPS proxy support");
  }
  constexpr std::array<std::string_view, 6> usable = {"http",    "https",  "socks4",
                                                      "socks4a", "socks5", "socks5h"};
  if (std::find(usable.begin(), usable.end(), scheme) == usable.end()) {
    return fail("the proxy " + proxy.href() +
                " cannot be used: its scheme must be http, https, socks4, socks4a, socks5 or socks5h");
  }
  return {};
}

// Sets options one after another and keeps the first failure.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}

  template <class T>
  Options& set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl().easy_setopt(handle_, option, value);
    return *this;
  }

  [[nodiscard]] Result<void> result() const {
    if (code_ == CURLE_OK) return {};
    return fail(std::string("the HTTP client could not be set up: ") + curl().easy_strerror(code_));
  }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "HTTP/1.1 200 OK" and "HTTP/2 200" alike.
int parse_status_line(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(space + 1);
  int status = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  return error == std::errc() && end - rest.data() == 3 ? status : 0;
}

// What one request-and-answer exchange (one hop of a redirect chain) sees in libcurl's callbacks.
struct Exchange {
  CURL* handle = nullptr;
  const net::Url* url = nullptr;
  const ResponseHandler* handler = nullptr;
  CertificateCheck certificate_check = CertificateCheck::Full;
  const std::function<bool()>* cancelled = nullptr;

  int status = 0;
  HeaderList headers;
  bool redirect = false;
  bool head_delivered = false;
  bool stopped = false;                // the handler asked to stop
  std::optional<std::string> failure;  // our own reason for ending the transfer

  // False when the transfer must end (the handler said stop, or failed).
  bool deliver_head() {
    head_delivered = true;
    if (!handler->on_head) return true;
    const ResponseHead head{.status = status, .headers = headers, .url = *url};
    if (handler->on_head(head) == Flow::Stop) {
      stopped = true;
      return false;
    }
    return true;
  }

  // Each returns false when the transfer must end.
  bool header_line(std::string_view line) {
    // Trailers after the body belong to no head we hand out.
    if (head_delivered) return true;
    if (line.starts_with("HTTP/")) {
      status = parse_status_line(line);
      headers.clear();
      redirect = false;
      return true;
    }
    line = trim(line);
    if (line.empty()) {                                // end of a header block
      if (status >= 100 && status < 200) return true;  // an interim answer; the real one follows
      if (is_followed_redirect(status) && find_header(headers, "location")) {
        redirect = true;
        return true;
      }
      return deliver_head();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      headers.emplace_back(std::string(trim(line.substr(0, colon))),
                           std::string(trim(line.substr(colon + 1))));
    }
    return true;
  }

  bool body_chunk(std::string_view chunk) {
    if (redirect) return true;  // the body of a redirect is not wanted
    if (!head_delivered && !deliver_head()) return false;
    if (handler->on_chunk && handler->on_chunk(chunk) == Flow::Stop) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// libcurl's callbacks are called from C: nothing may escape them. Returning anything but `length` makes
// libcurl end the transfer.
template <class Step>
std::size_t guarded(Exchange& exchange, std::size_t length, Step&& step) {
  try {
    return step() ? length : 0;
  } catch (const std::exception& e) {
    exchange.failure = std::string("the response handler failed: ") + e.what();
  } catch (...) {
    exchange.failure = "the response handler failed";
  }
  return 0;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  return guarded(exchange, length, [&] { return exchange.header_line(std::string_view(data, length)); });
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  return guarded(exchange, length, [&] { return exchange.body_chunk(std::string_view(data, length)); });
}

// Called by libcurl at least once a second while a transfer runs, and on every bit of progress.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (exchange.cancelled == nullptr || !*exchange.cancelled) return 0;
  try {
    if (!(*exchange.cancelled)()) return 0;
    exchange.failure = "the request was cancelled";
  } catch (const std::exception& e) {
    exchange.failure = e.what();
  }
  return 1;
}

// Called once the connection is up (TLS handshake included) and before the request goes out.
int on_connected(void* user, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/,
                 int /*local_port*/) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (exchange.url->scheme() != "https") return CURL_PREREQFUNC_OK;
  std::string_view host = exchange.url->hostname();
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  try {
    if (auto refused = check_server_certificate(exchange.handle, host, exchange.certificate_check)) {
      exchange.failure = "the server certificate of " + std::string(host) + " was refused: " + *refused;
      return CURL_PREREQFUNC_ABORT;
    }
  } catch (const std::exception& e) {
    exchange.failure = std::string("the server certificate could not be checked: ") + e.what();
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

Result<Slist> header_list(const HeaderList& headers) {
  Slist list;
  for (const auto& [name, value] : headers) {
    // libcurl takes "Name:" with nothing but blanks after it as "remove this header", even one of its own
    // such as Accept or User-Agent; "Name;" is how an empty value is sent, and blanks alone are one.
    const bool blank = value.find_first_not_of(" \t") == std::string::npos;
    const std::string line = blank ? name + ";" : name + ": " + value;
    curl_slist* grown = curl().slist_append(list.get(), line.c_str());
    if (grown == nullptr) return fail("the request headers could not be stored");
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

// Headers that carry credentials go only to the origin they were given for.
void drop_credentials(HeaderList& headers) {
  constexpr std::array<std::string_view, 5> sensitive = {"authorization", "cookie", "cookie2",
                                                         "proxy-authorization", "www-authenticate"};
  std::erase_if(headers, [&](const auto& header) {
    return std::any_of(sensitive.begin(), sensitive.end(),
                       [&](std::string_view name) { return same_header_name(header.first, name); });
  });
}

std::string request_failed(const net::Url& url, std::string_view reason) {
  return "request to " + url.href() + " failed: " + std::string(reason);
}

// `now + limit`, saturated at the clock's end: a caller may pass the largest number to mean "no limit",
// and the clock counts nanoseconds, so anything above about 292 years would wrap around into the past.
Clock::time_point deadline_after(Clock::time_point now, std::chrono::milliseconds limit) {
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (limit >= room) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(limit);
}

}  // namespace

void HttpClient::EasyHandleDeleter::operator()(void* handle) const noexcept { curl().easy_cleanup(handle); }

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  return find_header(headers, name);
}

std::optional<std::uint64_t> ResponseHead::content_length() const {
  const auto text = header("content-length");
  if (!text) return std::nullopt;
  return parse_content_length(*text);
}

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  if (auto ready = initialize_library(); !ready) return error_of(std::move(ready));
  if (options.proxy) {
    if (auto usable = check_proxy(*options.proxy); !usable) return error_of(std::move(usable));
  }
  EasyHandle handle(curl().easy_init());
  if (!handle) return fail("the HTTP client could not be created");

  const bool verify_peer = options.certificate_check != CertificateCheck::None;
  const bool verify_host = options.certificate_check == CertificateCheck::Full;
  Options set(handle.get());
  set.set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_USERAGENT, options.user_agent.c_str())
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      // Redirects are followed here, hop by hop, so each hop gets the proxy of its own scheme.
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_SSL_VERIFYPEER, verify_peer ? 1L : 0L)
      .set(CURLOPT_SSL_VERIFYHOST, verify_host ? 2L : 0L)
      .set(CURLOPT_PROXY_SSL_VERIFYPEER, verify_peer ? 1L : 0L)
      .set(CURLOPT_PROXY_SSL_VERIFYHOST, verify_host ? 2L : 0L)
      .set(CURLOPT_HEADERFUNCTION, on_header)
      .set(CURLOPT_WRITEFUNCTION, on_body)
      .set(CURLOPT_PREREQFUNCTION, on_connected);
  if (options.receive_buffer_size) set.set(CURLOPT_BUFFERSIZE, *options.receive_buffer_size);
  if constexpr (platform::native_tls_library == platform::TlsLibrary::Schannel) {
    // Schannel would otherwise fail every certificate whose revocation server cannot be reached.
    set.set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  }
  if (auto done = set.result(); !done) return error_of(std::move(done));
  return HttpClient(std::move(options), std::move(handle));
}

Result<void> HttpClient::get(const net::Url& url, const HeaderList& headers,
                             const ResponseHandler& handler) {
  CURL* handle = handle_.get();
  const bool limited = options_.timeout.has_value();
  const Clock::time_point deadline = limited ? deadline_after(Clock::now(), *options_.timeout) : Clock::time_point::max();
  const EnvironmentProxies environment =
      options_.proxy || options_.direct ? EnvironmentProxies{} : EnvironmentProxies::read();

  net::Url current = url;
  HeaderList hop_headers = headers;
  for (int redirects = 0;; ++redirects) {
    if (current.scheme() != "http" && current.scheme() != "https") {
      return fail(request_failed(current, "only http and https addresses can be requested"));
    }
    auto request_headers = header_list(hop_headers);
    if (!request_headers) return error_of(std::move(request_headers));

    long timeout_ms = 0;
    if (limited) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        return fail(request_failed(current, "Operation timed out after " +
                                                std::to_string(options_.timeout->count()) + " milliseconds"));
      }
      timeout_ms = static_cast<long>(std::min<long long>(left, LONG_MAX));
    }

    Exchange exchange;
    exchange.handle = handle;
    exchange.url = &current;
    exchange.handler = &handler;
    exchange.certificate_check = options_.certificate_check;
    exchange.cancelled = &options_.cancelled;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    const std::string proxy =
        options_.proxy ? options_.proxy->href() : environment.for_scheme(current.scheme());
    const std::string no_proxy = options_.proxy ? std::string() : environment.no_proxy;

    Options set(handle);
    set.set(CURLOPT_URL, current.href().c_str())
        // Always set, so libcurl never reads proxy variables on its own (it ignores HTTP_PROXY).
        .set(CURLOPT_PROXY, proxy.c_str())
        .set(CURLOPT_NOPROXY, no_proxy.c_str())
        .set(CURLOPT_TIMEOUT_MS, timeout_ms)
        .set(CURLOPT_HTTPHEADER, request_headers->get())
        .set(CURLOPT_ERRORBUFFER, error_text.data())
        .set(CURLOPT_HEADERDATA, &exchange)
        .set(CURLOPT_WRITEDATA, &exchange)
        .set(CURLOPT_PREREQDATA, &exchange)
        .set(CURLOPT_NOPROGRESS, options_.cancelled ? 0L : 1L)
        .set(CURLOPT_XFERINFOFUNCTION, on_progress)
        .set(CURLOPT_XFERINFODATA, &exchange);
    if (auto done = set.result(); !done) return error_of(std::move(done));

    const CURLcode code = curl().easy_perform(handle);
    // The handle keeps these pointers; none may outlive this exchange.
    curl().easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

    if (exchange.failure) return fail(request_failed(current, *exchange.failure));
    if (exchange.stopped) return {};
    if (code != CURLE_OK) {
      const std::string_view detail(error_text.data());
      return fail(
          request_failed(current, detail.empty() ? std::string_view(curl().easy_strerror(code)) : detail));
    }
    if (!exchange.redirect) {
      // An answer without a body has not reached the handler yet.
      if (!exchange.head_delivered) exchange.deliver_head();
      return {};
    }

    if (redirects == max_redirects) {
      return fail(request_failed(url, "too many redirects: more than " + std::to_string(max_redirects)));
    }
    const std::string location(*find_header(exchange.headers, "location"));
    auto next = net::Url::parse(location, &current);
    if (!next) {
      return fail(request_failed(
          current, "the redirect to \"" + location + "\" is not a URL: " + next.error().message));
    }
    if (next->origin() != current.origin()) drop_credentials(hop_headers);
    current = std::move(*next);
  }
}

Result<Response> HttpClient::get(const net::Url& url, const HeaderList& headers) {
  Response response;
  const ResponseHandler collect{
      .on_head =
          [&](const ResponseHead& head) {
            response.head = head;
            return Flow::Continue;
          },
      .on_chunk =
          [&](std::string_view chunk) {
            response.body.append(chunk);
            return Flow::Continue;
          },
  };
  auto done = get(url, headers, collect);
  if (!done) return error_of(std::move(done));
  return response;
}

}  // namespace kelvo::net
