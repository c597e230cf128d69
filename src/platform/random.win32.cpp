/*
 * Fills a buffer with one call to the system's preferred generator.
 */
#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "platform/random.hpp"

namespace kelvo::platform {

Result<void> fill_random(std::span<std::uint8_t> bytes) {
  // That flag requires the algorithm handle to be null.
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Negative NTSTATUS values are failures; zero is success.
  if (status < 0) return fail("BCryptGenRandom failed with status " + std::to_string(status));
  return {};
}

}  // namespace kelvo::platform
