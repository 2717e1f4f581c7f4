// layout.h: index type, array spans and the kernel status shared by every kernel.
//
// Index data (row pointers, column indices, grids, selections) are signed 64-bit integers and
// 1-based: entry p of an array of length n is p[p-1], valid for 1 <= p <= n. Arrays are
// column-major. Row i of a compressed-row tensor holds entries rowptr(i) .. rowptr(i+1)-1 and is
// empty when rowptr(i+1) <= rowptr(i). Values are doubles, one column of S states per entry.
#pragma once

#include <cstdint>

namespace core {

using index = std::int64_t;

// n elements at p (p may be null when n is 0)
template <class T>
struct span {
    T* p = nullptr;
    index n = 0;
};
using index_in = span<const index>;
using index_out = span<index>;
using value_in = span<const double>;
using value_out = span<double>;

// What made a checked kernel refuse its arguments. Inputs are named by their position in the
// plug-in's call (input 1 is the first argument), so the gateway can name them to the user.
struct fault {
    enum kind_t {
        none,
        short_array,  // input has `value` units (rows or elements), needs at least `need`
        bad_value,    // entry `at` of input holds `value`, which is not `what` (lo .. hi)
        bad_range,    // row `at` of input spans lo .. hi, outside input `other` of `value` entries
        too_many,     // the result has more than `value` entries, the room that input gives
    } kind = none;
    int input = 0;
    int other = 0;
    index at = 0, value = 0, lo = 0, hi = 0;
    std::uint64_t need = 0;
    const char* what = "";
    const char* unit = "";
};

struct status {
    enum code_t { ok, out_of_memory, bad_input, states_differ } code = ok;
    fault why;  // set when code is bad_input

    explicit operator bool() const { return code == ok; }
};

inline status out_of_memory() { return {status::out_of_memory, {}}; }
// The value kernels' states rule failed: A's and B's values have different numbers of states.
inline status states_differ() { return {status::states_differ, {}}; }

// The faults a checked kernel reports; built off the hot paths.
[[gnu::cold]] inline status refuse(const fault& f) { return {status::bad_input, f}; }

inline status short_array(int input, index has, std::uint64_t need, const char* unit, const char* what)
{
    return refuse({.kind = fault::short_array, .input = input, .value = has, .need = need, .what = what,
                   .unit = unit});
}

inline status bad_value(int input, index at, index value, index lo, index hi, const char* what)
{
    return refuse({.kind = fault::bad_value, .input = input, .at = at, .value = value, .lo = lo, .hi = hi,
                   .what = what});
}

inline status bad_range(int input, index row, index first, index last, int other, index other_len)
{
    return refuse({.kind = fault::bad_range, .input = input, .other = other, .at = row,
                   .value = other_len, .lo = first, .hi = last});
}

inline status too_many(int input, index room, const char* what)
{
    return refuse({.kind = fault::too_many, .input = input, .value = room, .what = what});
}

// Count n+1 of a table with n rows, as an unsigned count: never overflows, and 0 rows for n < 0.
inline std::uint64_t rows_plus_one(index n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n) + 1; }

}  // namespace core
