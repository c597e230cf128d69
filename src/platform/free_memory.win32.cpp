/*
 * Shrinks the C runtime's heap, then compacts the default process heap, ignoring both results.
 */
#include "platform/free_memory.hpp"

#include <malloc.h>
#include <windows.h>

namespace kelvo::platform {

void give_back_free_memory() noexcept {
  (void)_heapmin();
  (void)HeapCompact(GetProcessHeap(), 0);
}

}  // namespace kelvo::platform
