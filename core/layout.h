// layout.h: index type, array views and the kernel status shared by every kernel.
//
// Index data (row pointers, column indices, grids, selections) are signed 64-bit integers and
// 1-based: entry p of an array of length n is p[p-1], valid for 1 <= p <= n. Arrays are
// column-major. Row i of a compressed-row tensor holds entries rowptr(i) .. rowptr(i+1)-1 and is
// empty when rowptr(i+1) <= rowptr(i). Values are doubles, one column of S states per entry.
//
// Every view carries `arg`: the position of the plug-in input it was read from (input 1 is the
// first argument), or for an output the input that gave its size, or 0. The gateway frame
// stamps it; a kernel copies it into the fault it reports, so the gateway can name the input to
// the user without the kernel knowing any argument list.
#pragma once

#include <atomic>
#include <cstdint>

#include "portable.h"

namespace spk {

using index = std::int64_t;

// n elements at p (p may be null when n is 0)
template <class T>
struct span {
    T* p = nullptr;
    index n = 0;
    int arg = 0;
};
using index_in = span<const index>;
using index_out = span<index>;
using value_in = span<const double>;
using value_out = span<double>;

// A size read from a scalar input, with the input's position.
struct size_arg {
    index v = 0;
    int arg = 0;
};

// A compressed-row tensor: rowptr[R+1]; colidx[nnz x k] column-major with leading dimension nnz
// (k index columns); vals[states x entries], one column of states per stored entry (states 0:
// no values). nnz and states are the host array's rows, so colidx.n == nnz*k and vals.n is a
// whole number of columns.
struct tensor_in {
    index_in rowptr;
    index_in colidx;
    index nnz = 0;
    value_in vals;
    index states = 0;
    index rows() const { return rowptr.n > 0 ? rowptr.n - 1 : 0; }
    index k() const { return nnz > 0 ? colidx.n / nnz : 0; }
};

// Where a tensor is written: the same three arrays, with the leading dimensions they were
// created with.
struct tensor_out {
    index_out rowptr;
    index_out colidx;
    index nnz = 0;
    value_out vals;
    index states = 0;
};

// A pointer grid with the column indices it points into: blkptr[rows x (nblk+1)], column-major;
// block c of row j is entries blkptr(j,c) .. blkptr(j,c+1)-1 of colidx.
struct grid_in {
    index_in blkptr;
    index rows = 0;
    index nblk = 0;
    index_in colidx;
};

// A dense m x n matrix, column-major: a.n == m*n.
struct dense_in {
    value_in a;
    index m = 0, n = 0;
};

// A matrix as the host keeps it. Sparse: by compressed columns, 0-based: column j holds entries
// colptr[j] .. colptr[j+1]-1 (colptr[cols+1], colptr[0] = 0), their rows rowidx[e] in 0..rows-1
// (ascending within a column), their values x[e], or for a logical matrix l[e] (0 or 1). Full:
// colptr and rowidx null, every element an entry, x (or l) column-major. room: the entries the
// arrays hold (the host's capacity; rows*cols when full).
struct csc_in {
    index rows = 0, cols = 0;
    const index* colptr = nullptr;
    const index* rowidx = nullptr;
    const double* x = nullptr;
    const unsigned char* l = nullptr;
    index room = 0;
    int arg = 0;
    bool full() const { return colptr == nullptr; }
    index nnz() const { return full() ? rows * cols : colptr[cols]; }
};

// Where a sparse result goes, by compressed columns as the host keeps them: colptr[cols+1],
// rowidx[room] and x[room]; arg names the input that gave its size.
struct csc_out {
    index* colptr = nullptr;
    index* rowidx = nullptr;
    double* x = nullptr;
    index room = 0;
    int arg = 0;
};

// How a long call is asked to end early (the host's interrupt, Ctrl-C): `poll`, where the host
// has one, is asked on the calling thread every few million candidates whether to stop; the
// answer reaches the kernel's other threads through `requested`.
struct stop_flag {
    bool (*poll)() = nullptr;
    std::atomic<bool> requested{false};
};

// What a call did, for the person at the keyboard (SPK_VERBOSE): recorded on the calling thread
// where run_opts points to one, by the places that decide it; nothing is recorded when it is null.
struct run_report {
    int threads = 0;             // the most threads a pass of the call was split over (0: none said);
                                 // as decided: a split that falls back to one block for want of
                                 // its workers' scratch still counts
    const char* path = nullptr;  // the way a driver took, a fixed text
};

// How a kernel runs: on `threads` threads, the calling thread among them (1, the default: on
// the calling thread alone), and with a way to be stopped (null: it runs to its end). Every
// thread count gives the same output, bit for bit.
struct run_opts {
    int threads = 1;
    stop_flag* stop = nullptr;
    run_report* report = nullptr;  // where what the call did is recorded (null: nowhere)
};

inline void report_threads(const run_opts& opts, int n)
{
    if (opts.report && n > opts.report->threads) opts.report->threads = n;
}
inline void report_path(const run_opts& opts, const char* path)
{
    if (opts.report) opts.report->path = path;
}

// Candidates (or elements) a kernel walks between two asks of the stop flag.
constexpr index poll_every = index{1} << 22;

// 1 <= x <= hi in one unsigned compare (x-1 wraps to a huge value for x < 1); nothing is in
// range when hi < 1.
inline bool in_range(index x, index hi)
{
    return static_cast<std::uint64_t>(x) - 1 < static_cast<std::uint64_t>(hi < 0 ? 0 : hi);
}

// What made a checked kernel refuse its arguments; inputs named by their position (see `arg`).
struct fault {
    enum kind_t {
        none,
        short_array,  // input has `value` units (rows or elements), needs at least `need`
        bad_value,    // entry `at` of input holds `value`, which is not `what` (lo .. hi)
        bad_range,    // row `at` of input spans lo .. hi, outside input `other` of `value` entries
        too_many,     // the result has more than `value` entries, the room that input gives
        bad_number,   // entry `at` of input holds `number` (of a uint64 input, `value` holds its bits),
                      // which is not `what`
        decreasing,   // entry `at` of input, a pointer, holds `value`, below `lo` of entry `hi`
        not_count,    // input has `value` units, needs exactly `need` (`what`)
        bad_pointer,  // entry `at` of input, a pointer, holds `value`, must be `lo` (`what`)
        bad_index,    // entry (`at`, `other`) of input holds `value`, outside 1..`hi` (hi < 0: below 1)
        unsorted,     // entries `lo` and `at` of row `hi` (input, with `other` index columns) out of order
    } kind = none;
    int input = 0;
    int other = 0;
    index at = 0, value = 0, lo = 0, hi = 0;
    std::uint64_t need = 0;
    double number = 0;
    const char* what = "";
    const char* unit = "";
};

struct [[nodiscard]] status {
    enum code_t { ok, out_of_memory, bad_input, states_differ, interrupted } code = ok;
    fault why;  // set when code is bad_input

    explicit operator bool() const { return code == ok; }
};

inline status out_of_memory() { return {status::out_of_memory, {}}; }
// The value kernels' states rule failed: A's and B's values have different numbers of states.
inline status states_differ() { return {status::states_differ, {}}; }

// The call was asked to stop (stop_flag) and ended early: its outputs are incomplete.
inline status interrupted() { return {status::interrupted, {}}; }

// Whether the caller asks the call to stop; `caller`: this is the calling thread, which may ask
// the host. Cheap enough for every few million candidates.
inline bool stop_requested(const run_opts& opts, bool caller)
{
    stop_flag* f = opts.stop;
    if (!f) return false;
    if (caller && f->poll && f->poll()) f->requested.store(true, std::memory_order_relaxed);
    return f->requested.load(std::memory_order_relaxed);
}

// The faults a checked kernel reports; built off the hot paths.
CORE_COLD inline status refuse(const fault& f) { return {status::bad_input, f}; }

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

// Pointer `value`, entry `at` of input `input`, lies below `prev`, the pointer before it (entry
// prev_at): pointers that decrease lay rows over each other.
inline status decreasing(int input, index at, index value, index prev_at, index prev)
{
    return refuse({.kind = fault::decreasing, .input = input, .at = at, .value = value, .lo = prev, .hi = prev_at});
}

// Pointers that never decrease: ptr[k] >= ptr[k-1] for every k. The pattern and value passes
// take a range that ends below its start as an empty row; bond1_product and bond1_pattern,
// whose rows must not overlap, refuse it.
inline status check_order(index_in ptr)
{
    for (index k = 1; k < ptr.n; k++)
        if (ptr.p[k] < ptr.p[k - 1]) return decreasing(ptr.arg, k + 1, ptr.p[k], k, ptr.p[k - 1]);
    return {};
}

inline status too_many(int input, index room, const char* what)
{
    return refuse({.kind = fault::too_many, .input = input, .value = room, .what = what});
}

// No array of 2^60 elements or more exists: larger sizes are out of memory before any is asked for.
constexpr index size_limit = index{1} << 60;

// Count n+1 of a table with n rows, as an unsigned count: never overflows, and 0 rows for n < 0.
inline std::uint64_t rows_plus_one(index n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n) + 1; }

// A's row pointers reach row n+1, and each of rows 1..n lies inside colidx and inside the columns
// of vals (a.states >= 1): what a kernel that reads A's values along its rows checks first.
inline status check_rows_with_values(index n, const tensor_in& a)
{
    const index_in ap = a.rowptr, aj = a.colidx;
    if (static_cast<std::uint64_t>(ap.n) < rows_plus_one(n))
        return short_array(ap.arg, ap.n, rows_plus_one(n), "elements", "n+1");
    const index cols = a.vals.n / a.states;  // entries of A that have values
    for (index i = 1; i <= n; i++) {
        const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa) continue;
        if (pa < 1 || pe - 1 > aj.n) return bad_range(ap.arg, i, pa, pe - 1, aj.arg, aj.n);
        if (pe - 1 > cols)
            return short_array(a.vals.arg, cols, static_cast<std::uint64_t>(pe - 1), "columns",
                               "one per entry of A reached");
    }
    return {};
}

}  // namespace spk
