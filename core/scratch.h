// scratch.h: the scratch rule: zero-filled 64-bit arrays sized from extents, freed on every path.
//
// The element count is the product of the extents, each extent below 1 counting as 0; the byte
// size is checked for overflow; the memory comes zero-filled from the allocator (calloc), so the
// pages of a large marker array that a call never touches cost nothing.
//
// Allocation-failure injection, for tests: before each allocation that reaches the allocator
// (not an empty array, not an overflowing size), alloc asks
//     extern "C" bool core_scratch_fails(void);
// and fails as if calloc had when it answers true. core only holds a weak reference with default
// visibility: every module has its own copy of core, and they all bind to the one definition in
// the test host (the stand-in host's, behind standin::fail_allocation_at), so one counter sees
// every module's allocations. Where nobody defines it, as in a real host, the reference is null
// and the cost is one compare per allocation.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "core/layout.h"

namespace core {

class scratch {
public:
    scratch() = default;
    ~scratch() { release(); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    // false when the byte size overflows or the allocator fails; the array is then empty
    [[nodiscard]] bool alloc(std::initializer_list<index> extents);
    void release();

    index* data() const { return p_; }
    index size() const { return n_; }

private:
    index* p_ = nullptr;
    index n_ = 0;
};

// Element count and byte size under the rule; false on overflow.
bool scratch_size(std::initializer_list<index> extents, index* count, std::size_t* bytes);

}  // namespace core
