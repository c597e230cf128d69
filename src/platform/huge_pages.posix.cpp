/*
 * Advises the kernel to use huge pages inside a block.
 */
#include "platform/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace kelvo::platform {

void prefer_huge_pages(void* block, std::size_t size) noexcept {
  constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
  // Rounds inward: a block from 1 MiB to 7 MiB gives 2 MiB to 6 MiB.
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + huge_page - 1) & ~(huge_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(huge_page - 1);
  // A block holding no whole huge page would make the unsigned difference zero or wrap round.
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace kelvo::platform
