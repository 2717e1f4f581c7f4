// scratch.cpp: the scratch rule.
#include "scratch.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace spk {

namespace {

bool (*scratch_fails)() = nullptr;  // the failure-injection hook (scratch.h)
std::size_t fresh_held = 0;          // alloc_fresh's bytes; allocated and released on calling threads

}  // namespace

void set_scratch_fails(bool (*fails)()) { scratch_fails = fails; }

std::size_t fresh_bytes_held() { return fresh_held; }

// Works in locals, so *count and *bytes stay as they were on false. The overflow test runs on each
// partial product: {2^40, 2^40, 0} is refused, while {0, 2^40, 2^40} counts 0.
bool scratch_size(std::initializer_list<index> extents, index* count, std::size_t* bytes)
{
    std::uint64_t c = 1;
    for (index e : extents) {
        const std::uint64_t x = e < 1 ? 0 : static_cast<std::uint64_t>(e);
        if (mul_overflow(c, x, &c)) return false;
    }
    std::uint64_t b = 0;
    // The byte limit also keeps c far below INT64_MAX, so the cast to index below loses nothing.
    if (mul_overflow(c, std::uint64_t{sizeof(index)}, &b) || b > PTRDIFF_MAX) return false;
    *count = static_cast<index>(c);
    *bytes = static_cast<std::size_t>(b);
    return true;
}

bool scratch::alloc(std::initializer_list<index> extents)
{
    // Released first, so a second alloc does not leak the old block and every false leaves the
    // array empty.
    release();
    index count = 0;
    std::size_t bytes = 0;
    if (!scratch_size(extents, &count, &bytes)) return false;
    // An empty array is a success with data() null, so only the returned bool tells failure.
    if (count == 0) return true;
    if (scratch_fails && scratch_fails()) return false;  // injected failure (tests)
    p_ = static_cast<index*>(std::calloc(static_cast<std::size_t>(count), sizeof(index)));
    if (!p_) return false;
    n_ = count;
    return true;
}

bool can_allocate(std::size_t bytes)
{
    if (bytes == 0) return true;
    // The size is tested before the hook, so a request beyond the limit never asks it.
    if (bytes > PTRDIFF_MAX || (scratch_fails && scratch_fails())) return false;
    void* volatile p = std::malloc(bytes);  // untouched, no page made; volatile: not elided
    if (!p) return false;
    std::free(p);
    return true;
}

bool scratch::alloc_fresh(index n)
{
#if defined(__linux__)
    release();
    index count = 0;
    std::size_t bytes = 0;
    if (!scratch_size({n}, &count, &bytes)) return false;
    if (count == 0) return true;
    if (scratch_fails && scratch_fails()) return false;  // injected failure (tests)
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    if (p == MAP_FAILED) return false;
    advise_huge_pages(p, bytes);
    p_ = static_cast<index*>(p);
    n_ = count;
    // Tells release() to unmap; std::free must not get a pointer that came from mmap.
    mapped_ = true;
    fresh_held += bytes;
    return true;
#else
    return alloc({n});
#endif
}

void scratch::release()
{
#if defined(__linux__)
    if (mapped_) {
        // The mapped length is rebuilt from n_ (1000 elements give 8000 bytes), so n_ must not
        // change while the mapping lives.
        const std::size_t bytes = static_cast<std::size_t>(n_) * sizeof(index);
        munmap(p_, bytes);
        fresh_held -= bytes;
        mapped_ = false;
        p_ = nullptr;
        n_ = 0;
        return;
    }
#endif
    // Freeing null does nothing, so releasing an empty array, or releasing twice, is harmless.
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
}

}  // namespace spk
