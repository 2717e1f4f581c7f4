// pages.h: asking the system for huge pages behind a fresh output, before its first touch.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gw {

// Fresh memory costs a page fault per 4 KiB page at its first touch; asked for before that
// touch, huge pages make it one per 2 MiB (where transparent huge pages are on request, as on
// Debian). Only whole huge pages inside the range are asked for.
inline void huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (bytes < 2 * huge) return;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}


}  // namespace gw
