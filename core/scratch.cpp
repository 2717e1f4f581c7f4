// scratch.cpp: the scratch rule.
#include "core/scratch.h"

#include <cstdint>
#include <cstdlib>

namespace core {

namespace {

bool (*scratch_fails)() = nullptr;  // the failure-injection hook (scratch.h)

}  // namespace

void set_scratch_fails(bool (*fails)()) { scratch_fails = fails; }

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
    if (scratch_fails && scratch_fails()) return false;  // injected failure (tests)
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
