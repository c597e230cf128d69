#include "platform/free_memory.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvo::platform {

void give_back_free_memory() noexcept {
#if defined(__GLIBC__)
  // Frees the top of the heap and returns whole free pages inside it too.
  (void)malloc_trim(0);
#endif
}

}  // namespace kelvo::platform
