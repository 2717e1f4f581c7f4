// portable.h: the few compiler extensions the kernels use, with plain fallbacks.
//
// MSVC (MATLAB on Windows) is written to its documented intrinsics, not built here.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define CORE_COLD [[gnu::cold]]
#define CORE_INLINE [[gnu::always_inline]] inline
#define CORE_RESTRICT __restrict
#define CORE_PREFETCH(p) __builtin_prefetch(p)
#define CORE_EXPECT_FALSE(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#include <intrin.h>
#define CORE_COLD
#define CORE_INLINE __forceinline
#define CORE_RESTRICT __restrict
#define CORE_PREFETCH(p) _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0)
#define CORE_EXPECT_FALSE(x) (x)
#else
#define CORE_COLD
#define CORE_INLINE inline
#define CORE_RESTRICT
#define CORE_PREFETCH(p) ((void)(p))
#define CORE_EXPECT_FALSE(x) (x)
#endif

namespace spk {

// *r = a*b for unsigned 64-bit counts; true when the product overflows.
inline bool mul_overflow(std::uint64_t a, std::uint64_t b, std::uint64_t* r)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_mul_overflow(a, b, r);
#else
    *r = a * b;
    return a != 0 && *r / a != b;
#endif
}

// *r = a*b for signed 64-bit values; true when the product overflows.
inline bool mul_overflow(std::int64_t a, std::int64_t b, std::int64_t* r)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_mul_overflow(a, b, r);
#else
    if (a == 0 || b == 0) {
        *r = 0;
        return false;
    }
    const bool neg = (a < 0) != (b < 0);
    const std::uint64_t ua = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    const std::uint64_t ub = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    std::uint64_t u = 0;
    if (mul_overflow(ua, ub, &u)) return true;
    const std::uint64_t lim = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (u > lim) return true;
    *r = neg ? static_cast<std::int64_t>(0 - u) : static_cast<std::int64_t>(u);
    return false;
#endif
}

// A store past the caches (x86-64: movnti; a plain store elsewhere), for a long output written
// once from the front and not read soon: the line is not read from memory before it is written.
// stream_fence() orders the thread's streamed stores before its later ones (before it hands over).
inline void stream_store(std::int64_t* p, std::int64_t v)
{
#if defined(__x86_64__) || defined(_M_X64)
    _mm_stream_si64(reinterpret_cast<long long*>(p), static_cast<long long>(v));
#else
    *p = v;
#endif
}
inline void stream_fence()
{
#if defined(__x86_64__) || defined(_M_X64)
    _mm_sfence();
#endif
}

// Asks for huge pages behind fresh memory before its first touch: a page fault per 2 MiB instead
// of one per 4 KiB where transparent huge pages are on request (as on Debian). Only whole huge
// pages inside the range are asked for; elsewhere it does nothing.
inline void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (bytes < 2 * huge) return;
    const std::uintptr_t lo = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}

}  // namespace spk
