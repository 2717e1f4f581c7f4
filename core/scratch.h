// scratch.h: the scratch rule: zero-filled 64-bit arrays sized from extents, freed on every path.
//
// The element count is the product of the extents, each extent below 1 counting as 0; the byte
// size is checked for overflow; the memory comes zero-filled from the allocator (calloc), so the
// pages of a large marker array that a call never touches cost nothing.
//
// Allocation-failure injection, for tests: set_scratch_fails(f) makes every later allocation
// that reaches the allocator (not an empty array, not an overflowing size) ask f() first and fail
// as if calloc had when it answers true; null, the default, injects nothing and costs one compare
// per allocation. Every module holds its own copy of core, and so its own hook: a test host sets
// it in each module it loads (tests/standin/hook.cpp), so that one counter sees them all.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "layout.h"

namespace spk {

class scratch {
public:
    scratch() = default;
    ~scratch() { release(); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    // false when the byte size overflows or the allocator fails; the array is then empty
    [[nodiscard]] bool alloc(std::initializer_list<index> extents);
    // n elements on fresh pages of their own, untouched until written and on huge pages where the
    // system has them: for a large part a worker fills before it is copied out, where reused
    // memory would first be zero-filled on the calling thread. Zero-filled too; the same hook.
    [[nodiscard]] bool alloc_fresh(index n);
    // A worker's array of n elements: with `fresh` (a block on a thread of several) and below
    // fresh_below elements, fresh pages of its own (alloc_fresh), which its thread faults in as it
    // touches them rather than heap the calling thread zeroes for every block; else alloc.
    [[nodiscard]] bool alloc_own(index n, bool fresh) { return fresh && n < fresh_below ? alloc_fresh(n) : alloc({n}); }
    // Each page written once (with the 0 it holds) on the calling thread: a walk that reads an
    // untouched page first maps the system's zero page, and its write after it then copies the
    // page and flushes it from the TLB of every core the call runs on.
    void write_pages()
    {
        for (index k = 0; k < n_; k += 512) p_[k] = 0;
    }
    void release();

    // Elements (4 MiB) from which a worker's array comes from the allocator on any number of
    // threads (alloc_own).
    static constexpr index fresh_below = index{1} << 19;

    index* data() const { return p_; }
    index size() const { return n_; }

private:
    index* p_ = nullptr;
    index n_ = 0;
    bool mapped_ = false;  // by alloc_fresh, from the system directly
};

// Element count and byte size under the rule; false on overflow.
bool scratch_size(std::initializer_list<index> extents, index* count, std::size_t* bytes);

// The failure-injection hook (see above); null removes it.
void set_scratch_fails(bool (*fails)());

// Whether the allocator can give `bytes` at once now: asked through the hook, as every scratch
// allocation is, and given back untouched. For outputs that a host, asked for what it cannot
// have, would fail to create with an error (and in Octave's MEX layer, held memory) of its own.
bool can_allocate(std::size_t bytes);

// Bytes alloc_fresh holds from the system directly, beside the allocator's (for tests).
std::size_t fresh_bytes_held();

}  // namespace spk
