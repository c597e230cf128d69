#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "updater/package_buffer.hpp"
#include "updater/signature.hpp"
#include "updater/updater_error.hpp"

namespace kelvo::updater {

// Collects a package as it arrives and verifies its signature. With a pre-hashed signature a second thread
// hashes the bytes already received while more arrive, so the verdict is ready shortly after the last byte
// instead of one more pass over the whole package later. Used from one thread.
class PackageReceiver {
 public:
  // `release_version`: the announced version a signature naming one must name (see signature.hpp).
  PackageReceiver(std::string_view signature_text, std::string_view pubkey_text, std::string_view release_version);
  PackageReceiver(const PackageReceiver&) = delete;
  PackageReceiver& operator=(const PackageReceiver&) = delete;
  ~PackageReceiver();

  // The announced size, when known, before the first chunk: room for it is reserved up to a few
  // megabytes, since the announcement is the server's word only.
  void expect(std::uint64_t length);
  void append(std::span<const std::uint8_t> chunk);

  // The room the buffer holds now, received bytes included.
  [[nodiscard]] std::size_t capacity() const noexcept { return buffer_.capacity(); }

  // The package once its signature verifies; on failure the bytes are dropped. Call once.
  [[nodiscard]] UpdaterResult<PackageBuffer> finish();

 private:
  void hash_while_receiving();
  void stop_hashing();

  PackageVerifier verifier_;
  PackageBuffer buffer_;

  // Shared with the hashing thread: it reads [hashed_, published_) of the buffer and nothing else, and the
  // block is only moved while it is not reading.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t published_ = 0;
  std::size_t hashed_ = 0;
  bool reading_ = false;
  bool closing_ = false;    // no more bytes will come
  bool abandoned_ = false;  // no verdict will be asked for
  std::thread hasher_;
};

}  // namespace kelvo::updater
