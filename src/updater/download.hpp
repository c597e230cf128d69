#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "updater/package_buffer.hpp"
#include "updater/pending_update.hpp"
#include "updater/updater_error.hpp"
#include "updater/updater_settings.hpp"

namespace kelvo::updater {

// What the caller hears while a package arrives: each chunk's length before it is kept (with the announced
// length, when the server gave a usable one), then once the end of the body.
struct DownloadProgress {
  std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)> on_chunk{};
  std::function<void()> on_finish{};
  // Asked while the request runs; true ends the download as failed.
  std::function<bool()> cancelled{};
};

// Fetches the update's package with one GET and accepts it only when its signature verifies against the
// settings' public key. `headers`, when given, replaces the update's own list; `timeout_ms` limits the whole
// request. The update itself is not changed. On failure nothing is kept.
[[nodiscard]] UpdaterResult<PackageBuffer> download_package(const UpdaterSettings& settings,
                                                            const PendingUpdate& update,
                                                            const std::optional<HeaderList>& headers,
                                                            std::optional<std::uint64_t> timeout_ms,
                                                            const DownloadProgress& progress);

}  // namespace kelvo::updater
