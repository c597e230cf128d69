#pragma once

#include <cstddef>

namespace kelvo::platform {

// A hint that the block will be filled soon and at length: where the system has transparent huge pages
// (Linux) they are asked for over the whole 2 MiB pages inside it, as first touch of fresh memory is much
// of the cost of filling a large block. Elsewhere, and whenever the system declines, nothing happens.
void prefer_huge_pages(void* block, std::size_t size) noexcept;

}  // namespace kelvo::platform
