#include "platform/huge_pages.hpp"

namespace kelvo::platform {

// Large pages on Windows need a privilege an ordinary user lacks and memory of their own allocator: no hint.
void prefer_huge_pages(void*, std::size_t) noexcept {}

}  // namespace kelvo::platform
