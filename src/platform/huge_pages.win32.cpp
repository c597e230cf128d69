#include "platform/huge_pages.hpp"

namespace kelvo::platform {

// Windows has no such hint: its large pages need the lock-memory privilege and an allocation of their own.
void prefer_huge_pages(void*, std::size_t) noexcept {}

}  // namespace kelvo::platform
