/*
 * Keeps size_ bytes of data at the front of a realloc-grown block and leaves the rest, up to
 * capacity_, as spare room that append fills and commits.
 */
#include "updater/package_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/huge_pages.hpp"

namespace kelvo::updater {

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  data_ = std::move(other.data_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

bool PackageBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data_.get(), capacity));
  // A failed realloc leaves the old block valid and still owned by data_. After success the old
  // pointer is dead, so it is released rather than freed.
  if (grown == nullptr) return false;
  (void)data_.release();
  data_.reset(grown);
  capacity_ = capacity;
  platform::prefer_huge_pages(grown, capacity);
  return true;
}

void PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > capacity_ - size_) {
    const std::size_t needed = size_ + bytes.size();
    // Growing by half keeps moves rare: a full 1000-byte block given 10 more asks for 1500, then
    // settles for 1010.
    if (needed < size_ || !reserve(std::max(needed, capacity_ + capacity_ / 2))) {
      if (!reserve(needed)) throw std::bad_alloc();
    }
  }
  if (!bytes.empty()) std::memcpy(spare(), bytes.data(), bytes.size());
  commit(bytes.size());
}

}  // namespace kelvo::updater
