#include "updater/download.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "net/http_headers.hpp"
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

// A view of the same memory, not a copy, so it is valid only as long as the chunk itself.
std::span<const std::uint8_t> as_bytes(std::string_view chunk) {
  return {reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()};
}

}  // namespace

UpdaterResult<PackageBuffer> download_package(const UpdaterSettings& settings, const PendingUpdate& update,
                                              const std::optional<HeaderList>& headers,
                                              std::optional<std::uint64_t> timeout_ms,
                                              const DownloadProgress& progress) {
  HeaderList sent;
  if (headers) {
    for (const auto& [name, value] : *headers) {
      if (auto valid = validate_header(name, value); !valid) return error_of(std::move(valid));
      sent.emplace_back(name, value);  // a repeated name is sent as often as it is given
    }
  } else {
    sent = update.headers;
  }
  std::optional<std::chrono::milliseconds> timeout;
  if (timeout_ms) {
    constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    timeout = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*timeout_ms, longest)));
  }
  if (!net::has_header(sent, "Accept")) sent.emplace_back("Accept", "application/octet-stream");

  auto options = updater_client_options(settings, timeout, update.proxy);
  options.receive_buffer_size = download_buffer_size;
  options.cancelled = progress.cancelled;
  auto client = make_updater_client(std::move(options));
  if (!client) return error_of(std::move(client));

  // The algorithm is known from the signature text, so a pre-hashed package is hashed while it arrives.
  PackageReceiver receiver(update.signature, settings.pubkey, update.version);
  std::optional<int> refused_status;
  std::optional<std::uint64_t> content_length;
  const net::ResponseHandler handler{
      .on_head =
          [&](const net::ResponseHead& head) {
            if (head.status < 200 || head.status > 299) {
              refused_status = head.status;
              return net::Flow::Stop;
            }
            content_length = head.content_length();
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
  auto received = client->get(update.download_url, sent, handler);
  if (!received) return updater_fail(UpdaterErrorKind::HttpClient, std::move(received.error().message));
  if (refused_status) return status_failure(*refused_status);

  if (progress.on_finish) progress.on_finish();
  return receiver.finish();
}

}  // namespace kelvo::updater
