#include "updater/package_receiver.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace kelvo::updater {
namespace {

// The most the hasher takes in one go, so a growing buffer never waits long for it.
constexpr std::size_t hash_slice = 1024 * 1024;

// The most an announced length reserves before any byte is there: a server may announce gigabytes and send
// a trickle. Larger packages grow the buffer as they arrive.
constexpr std::size_t largest_reservation = 8 * 1024 * 1024;

}  // namespace

PackageReceiver::PackageReceiver(std::string_view signature_text, std::string_view pubkey_text,
                                 std::string_view release_version)
    : verifier_(signature_text, pubkey_text, release_version) {
  if (!verifier_.hashes_chunks()) return;
  try {
    hasher_ = std::thread([this] { hash_while_receiving(); });
  } catch (const std::system_error&) {
    // No second thread: the verifier hashes the whole package at the end instead.
  }
}

PackageReceiver::~PackageReceiver() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;  // no verdict is wanted: the hasher need not catch up
  }
  stop_hashing();
}

void PackageReceiver::expect(std::uint64_t length) {
  // Called before the first chunk, so the hasher holds no pointer into the block.
  (void)buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, largest_reservation)));
}

void PackageReceiver::append(std::span<const std::uint8_t> chunk) {
  if (chunk.empty()) return;
  if (chunk.size() > buffer_.capacity() - buffer_.size()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !reading_; });
    buffer_.append(chunk);
    published_ = buffer_.size();
  } else {
    // Past published_, where the hasher never reads, so the copy needs no lock.
    std::memcpy(buffer_.spare(), chunk.data(), chunk.size());
    std::lock_guard lock(mutex_);
    buffer_.commit(chunk.size());
    published_ = buffer_.size();
  }
  changed_.notify_all();
}

void PackageReceiver::hash_while_receiving() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || abandoned_ || published_ > hashed_; });
    if (abandoned_ || published_ == hashed_) return;
    const std::uint8_t* from = buffer_.data() + hashed_;
    const std::size_t length = std::min(published_ - hashed_, hash_slice);
    reading_ = true;
    lock.unlock();
    verifier_.update({from, length});
    lock.lock();
    hashed_ += length;
    reading_ = false;
    changed_.notify_all();
  }
}

void PackageReceiver::stop_hashing() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  hasher_.join();
}

UpdaterResult<PackageBuffer> PackageReceiver::finish() {
  stop_hashing();  // the hasher first catches up with the last bytes
  auto verdict = verifier_.finish(buffer_.bytes());
  if (!verdict) {
    buffer_ = PackageBuffer();
    return error_of(std::move(verdict));
  }
  return std::move(buffer_);
}

}  // namespace kelvo::updater
