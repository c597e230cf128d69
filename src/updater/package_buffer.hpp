#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace kelvo::updater {

// A package's bytes in one contiguous block that grows without zero-filling what it will overwrite. Large
// blocks ask for huge pages where the system has them: first touch of fresh memory is much of the cost of
// receiving a big package.
class PackageBuffer {
 public:
  PackageBuffer() = default;
  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  ~PackageBuffer() = default;

  // Room for at least `capacity` bytes; false (and nothing changed) when the memory cannot be had. May move
  // the block.
  bool reserve(std::size_t capacity);
  // Appends, growing as needed; throws std::bad_alloc when it cannot.
  void append(std::span<const std::uint8_t> bytes);

  // The free room after the data, and taking `count` bytes written there into the data.
  [[nodiscard]] std::uint8_t* spare() noexcept { return data_.get() + size_; }
  void commit(std::size_t count) noexcept { size_ += count; }

  [[nodiscard]] const std::uint8_t* data() const noexcept { return data_.get(); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* block) const noexcept { std::free(block); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kelvo::updater
