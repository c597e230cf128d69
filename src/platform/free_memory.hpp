#pragma once

namespace kelvo::platform {

// Hands the memory the process has freed, but its allocator still keeps, back to the system: after a page
// let go of much, the process should not stay at its largest.
void give_back_free_memory() noexcept;

}  // namespace kelvo::platform
