// pages.h: asking the system for huge pages behind a fresh output, before its first touch.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/portable.h"

namespace gw {

// The kernels' own rule (core/portable.h), for outputs the host's arrays are made of.
inline void huge_pages(void* p, std::size_t bytes) { spk::advise_huge_pages(p, bytes); }

// A huge page whose first touch takes longer than this is memory the system makes anew: here
// 4-7 ms a 2 MiB huge page that the virtual machine had given back to its host, against
// 0.05-0.1 ms for one freed moments before; small pages take 1-1.4 ms a 2 MiB, fresh or not.
constexpr double slow_huge_page_seconds = 0.5e-3;

// Fresh memory of `bytes` that a kernel writes from the front, how far not known before (a room
// at a bound): its first `ahead` bytes faulted in as huge pages, one after the other, while they
// come quickly (huge pages just freed, as the outputs of the call before, are the cheapest
// memory here); after two slow ones, and past `ahead`, small pages (huge pages the system must
// make anew cost 3-6x small ones). What the kernel does not reach is given back untouched by
// the cut, or faulted in ahead when it was hot, and given back by the cut.
inline void fault_in(void* p, std::size_t bytes, std::size_t ahead)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (bytes < 2 * huge) return;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
    if (hi <= lo) return;
    const std::uintptr_t end = std::clamp((reinterpret_cast<std::uintptr_t>(p) + ahead) & ~(huge - 1), lo, hi);
    std::uintptr_t small = end;  // small pages from here on
    if (end > lo && madvise(reinterpret_cast<void*>(lo), end - lo, MADV_HUGEPAGE) == 0) {
        using clock = std::chrono::steady_clock;
        int slow = 0;
        for (std::uintptr_t at = lo; at < end; at += huge) {
            const clock::time_point t0 = clock::now();
            *reinterpret_cast<volatile char*>(at) = 0;  // the kernel writes it over
            if (std::chrono::duration<double>(clock::now() - t0).count() > slow_huge_page_seconds && ++slow == 2) {
                small = at + huge;
                break;
            }
        }
    }
    if (small < hi) madvise(reinterpret_cast<void*>(small), hi - small, MADV_NOHUGEPAGE);
#else
    (void)p;
    (void)bytes;
    (void)ahead;
#endif
}

}  // namespace gw
