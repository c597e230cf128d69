#include "updater/download.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "net/status_reason.hpp"
#include "updater/package_receiver.hpp"
#include "updater/request_headers.hpp"
#include "updater/updater_client.hpp"

namespace kelvo::updater {
namespace {

// Fewer, larger body pieces: a package is usually megabytes.
constexpr long download_buffer_size = 512 * 1024;

std::unexpected<UpdaterError> status_failure(int status) {
  const auto reason = net::status_reason(status);
  return updater_fail(UpdaterErrorKind::DownloadStatus,
                      "`Download request failed with status: " + std::to_string(status) + " " +
                          std::string(reason.value_or("<unknown status code>")) + "`");
}

std::span<const std::uint8_t> as_bytes(std::string_view chunk) {
  return {reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()};
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; })) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

UpdaterResult<PackageBuffer> download_package(const PendingUpdate& stored, const std::optional<HeaderList>& headers,
                                              std::optional<std::uint64_t> timeout_ms,
                                              const DownloadProgress& progress) {
  PendingUpdate update = stored;
  if (headers) {
    update.headers.clear();
    for (const auto& [name, value] : *headers) {
      if (auto valid = validate_header(name, value); !valid) return error_of(std::move(valid));
      update.headers.emplace_back(name, value);  // a repeated name is sent as often as it is given
    }
  }
  if (timeout_ms) {
    constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    update.timeout = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*timeout_ms, longest)));
  }
  if (!has_header(update.headers, "Accept")) update.headers.emplace_back("Accept", "application/octet-stream");

  auto options = updater_client_options(update.settings, update.timeout,
                                        update.bypass_proxy ? std::nullopt : update.proxy);
  options.direct = update.bypass_proxy;
  options.receive_buffer_size = download_buffer_size;
  options.cancelled = progress.cancelled;
  auto client = make_updater_client(std::move(options));
  if (!client) return error_of(std::move(client));

  // The algorithm is known from the signature text, so a pre-hashed package is hashed while it arrives.
  PackageReceiver receiver(update.signature, update.settings.pubkey);
  std::optional<int> refused_status;
  std::optional<std::uint64_t> content_length;
  const net::ResponseHandler handler{
      .on_head =
          [&](const net::ResponseHead& head) {
            if (head.status < 200 || head.status > 299) {
              refused_status = head.status;
              return net::Flow::Stop;
            }
            if (const auto text = head.header("Content-Length")) content_length = parse_content_length(*text);
            if (content_length) receiver.expect(*content_length);
            return net::Flow::Continue;
          },
      .on_chunk =
          [&](std::string_view chunk) {
            if (progress.on_chunk) progress.on_chunk(chunk.size(), content_length);
            receiver.append(as_bytes(chunk));
            return net::Flow::Continue;
          },
  };
  auto received = client->get(update.download_url, update.headers, handler);
  if (!received) return updater_fail(UpdaterErrorKind::HttpClient, std::move(received.error().message));
  if (refused_status) return status_failure(*refused_status);

  if (progress.on_finish) progress.on_finish();
  return receiver.finish();
}

}  // namespace kelvo::updater
