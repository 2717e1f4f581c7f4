// scratch.cpp: the scratch rule.
#include "core/scratch.h"

#include <cstdint>
#include <cstdlib>

// The failure-injection hook (see scratch.h): a weak reference, null unless a test host defines
// it. Compilers without weak references (MSVC) build without the hook.
#if defined(__GNUC__) || defined(__clang__)
extern "C" __attribute__((weak, visibility("default"))) bool core_scratch_fails();
#else
static bool (*const core_scratch_fails)() = nullptr;
#endif

namespace core {

bool scratch_size(std::initializer_list<index> extents, index* count, std::size_t* bytes)
{
    std::uint64_t c = 1;
    for (index e : extents) {
        const std::uint64_t x = e < 1 ? 0 : static_cast<std::uint64_t>(e);
        if (mul_overflow(c, x, &c)) return false;
    }
    std::uint64_t b = 0;
    if (mul_overflow(c, std::uint64_t{sizeof(index)}, &b) || b > PTRDIFF_MAX) return false;
    *count = static_cast<index>(c);
    *bytes = static_cast<std::size_t>(b);
    return true;
}

bool scratch::alloc(std::initializer_list<index> extents)
{
    release();
    index count = 0;
    std::size_t bytes = 0;
    if (!scratch_size(extents, &count, &bytes)) return false;
    if (count == 0) return true;
    if (core_scratch_fails && core_scratch_fails()) return false;  // injected failure (tests)
    p_ = static_cast<index*>(std::calloc(static_cast<std::size_t>(count), sizeof(index)));
    if (!p_) return false;
    n_ = count;
    return true;
}

void scratch::release()
{
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
}

}  // namespace core
