// columns.cpp: one state of a host matrix as the column walks read it, or the union of several.
#include "columns.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "blocks.h"
#include "sort.h"

namespace spk {

namespace {

// A null x marks a logical state, whose elements are read from l and widen to 0 or 1 as doubles.
double value(const csc_in& m, index e) { return m.x ? m.x[e] : m.l[e]; }

// f(i, e) for every entry of column j that state m stores: a full state's nonzero elements.
template <class F>
void each_stored(const csc_in& m, index j, const F& f)
{
    // A full state's e is its place in column-major order, so it starts at j*rows. Zeros are
    // skipped here but not in the sparse branch, where an explicitly stored zero still counts as
    // an entry. NaN differs from 0 and is kept.
    if (m.full()) {
        for (index i = 0, e = j * m.rows; i < m.rows; i++, e++)
            if (value(m, e) != 0) f(i, e);
    } else {
        for (index e = m.colptr[j]; e < m.colptr[j + 1]; e++) f(m.rowidx[e], e);
    }
}

// Compares every state with state 0. Equal pointer totals are established before the row arrays
// are compared, so that the comparison of nnz rows stays inside both.
bool same_sparse_pattern(const csc_in* m, index S)
{
    for (index s = 0; s < S; s++) {
        // Tested before any colptr is read, as state 0 itself passes through here first.
        if (m[s].full()) return false;
        const index nnz = m[0].colptr[m[0].cols];
        if (s > 0 && (m[s].colptr[m[s].cols] != nnz ||
                      std::memcmp(m[s].colptr, m[0].colptr, static_cast<std::size_t>(m[0].cols + 1) * sizeof(index)) != 0 ||
                      (nnz > 0 && std::memcmp(m[s].rowidx, m[0].rowidx, static_cast<std::size_t>(nnz) * sizeof(index)) != 0)))
            return false;
    }
    return true;
}

}  // namespace

status check_csc(const csc_in& m)
{
    if (m.full()) {
        index n = 0;
        // The product is tested for overflow before it is compared with the room.
        if (mul_overflow(m.rows, m.cols, &n) || n > m.room) return short_array(m.arg, m.room, 0, "elements", "rows*cols");
        return {};
    }
    if (m.cols > 0 && m.colptr[0] != 0) return bad_value(m.arg, 1, m.colptr[0], 0, 0, "the start of a column");
    // Starting at 0 and never decreasing up to room, the pointers keep the row loop below inside
    // rowidx.
    for (index j = 0; j < m.cols; j++)
        if (m.colptr[j + 1] < m.colptr[j] || m.colptr[j + 1] > m.room)
            return bad_value(m.arg, j + 2, m.colptr[j + 1], m.colptr[j], m.room, "the end of a column");
    const index nnz = m.cols > 0 ? m.colptr[m.cols] : 0;
    for (index e = 0; e < nnz; e++)
        if (m.rowidx[e] < 0 || m.rowidx[e] >= m.rows)
            return bad_value(m.arg, e + 1, m.rowidx[e], 0, m.rows - 1, "a row of the matrix");
    return {};
}

status check_csc(const csc_in& m, const run_opts& opts, index from)
{
    const index nnz = m.full() || m.cols < 1 ? 0 : m.colptr[m.cols];  // trusted only once checked
    // Caps the workers at one per `from` entries: with from = 1000 and 2500 entries, at most two.
    // A zero or negative count gives one worker, hence the plain check.
    const int nw = workers(opts, nnz / std::max<index>(from, 1));
    // The order of the tests matters: a full matrix or one without columns has nw = 1, so its
    // colptr is not read.
    if (nw < 2 || m.colptr[0] != 0) return check_csc(m);
    for (index j = 0; j < m.cols; j++)
        if (m.colptr[j + 1] < m.colptr[j] || m.colptr[j + 1] > m.room) return check_csc(m);  // its fault, found as ever
    // Piece k: entries lo .. hi-1; bad[k] its first stored row outside 0..rows-1 (nnz: none).
    index bad[max_workers];
    run_blocks(nw, [&](int k) {
        // The first nnz % nw pieces take one entry more: 10 entries on 4 workers give 0..2, 3..5,
        // 6..7 and 8..9.
        const index lo = nnz / nw * k + std::min<index>(k, nnz % nw), hi = lo + nnz / nw + (k < nnz % nw);
        bad[k] = nnz;
        for (index e = lo; e < hi && bad[k] == nnz; e++)
            if (m.rowidx[e] < 0 || m.rowidx[e] >= m.rows) bad[k] = e;
    });
    // Pieces are in entry order and each stops at its first fault, so the lowest piece with one
    // holds the first of the whole matrix.
    for (int k = 0; k < nw; k++)
        if (bad[k] < nnz) return bad_value(m.arg, bad[k] + 1, m.rowidx[bad[k]], 0, m.rows - 1, "a row of the matrix");
    return {};
}

bool one_state(const csc_in& m, columns_scratch& s, columns* c)
{
    *c = {m.colptr, m.rowidx, m.x, m.rows, m.cols};
    // Relies on check_csc having passed, which rules out an overflow of rows*cols.
    const index n = m.full() ? m.rows * m.cols : m.colptr[m.cols];
    if (m.x || n == 0) return true;
    if (!s.x.alloc({n})) return false;
    double* x = doubles(s.x);
    for (index e = 0; e < n; e++) x[e] = m.l[e];
    // The view now points into s, which must outlive it.
    c->x = x;
    return true;
}

bool union_of_states(const csc_in* m, index S, columns_scratch& s, columns* c)
{
    return static_cast<bool>(union_of_states(m, S, s, c, run_opts{}));
}

// Counts the union's columns, fills and sorts their rows, then places the values. With a shared
// pattern only the last step runs. The states must have passed check_csc and have the size of
// m[0].
status union_of_states(const csc_in* m, index S, columns_scratch& s, columns* c, const run_opts& opts)
{
    const index rows = m[0].rows, cols = m[0].cols;
    *c = {m[0].colptr, m[0].rowidx, nullptr, rows, cols};
    const bool shared = same_sparse_pattern(m, S);
    stop_check stop(opts, true);  // asked by elements walked, a column costing one at least
    const auto walked = [&](index j) {
        // Starting from 1 makes empty columns cost something, so a matrix of many empty columns
        // still asks the stop flag.
        index n = 1;
        for (index t = 0; t < S; t++) n += m[t].full() ? rows : m[t].colptr[j + 1] - m[t].colptr[j];
        return stop.spend(n);
    };
    scratch pos;  // pos[i]: 1 + the entry of row i in the current column of the union
    if (!pos.alloc({rows})) return out_of_memory();
    index* at = pos.data();
    if (!shared) {
        if (!s.colptr.alloc({cols + 1})) return out_of_memory();
        index* cp = s.colptr.data();
        index longest = 0;
        for (index j = 0; j < cols; j++) {  // each row of column j once, whichever states store it
            cp[j + 1] = cp[j];
            for (index t = 0; t < S; t++)
                each_stored(m[t], j, [&](index i, index) {
                    // During the count and the fill, at[i] holds j+1 for the last column that met
                    // row i. Rows {2} and {2, 5} from two states thus count as 2, not 3.
                    if (at[i] != j + 1) at[i] = j + 1, cp[j + 1]++;
                });
            longest = std::max(longest, cp[j + 1] - cp[j]);
            if (walked(j)) return interrupted();
        }
        // the union's rows, and after them the column sort's other half
        if (!s.rowidx.alloc({cp[cols] + longest})) return out_of_memory();
        // Marks left by the count would make the fill skip rows: one stored only in column 3 still
        // holds 4 and would look already taken there.
        std::fill(at, at + rows, index{0});
        index* ri = s.rowidx.data();
        index* buf = ri + cp[cols];
        for (index j = 0; j < cols; j++) {
            index e = cp[j];
            for (index t = 0; t < S; t++)
                each_stored(m[t], j, [&](index i, index) {
                    if (at[i] != j + 1) at[i] = j + 1, ri[e++] = i;
                });
            // Rows arrive state by state, so {1, 4} and {2} lie as 1, 4, 2 until this sort makes
            // them ascending.
            if (walked(j) || !stable_sort_polled(ri + cp[j], e - cp[j], buf, std::less<index>(), 1, stop))
                return interrupted();
        }
        c->colptr = cp;
        c->rowidx = ri;
        c->padded = true;
    }
    const index nnz = c->colptr[cols];
    if (!s.x.alloc({nnz, S})) return out_of_memory();
    double* x = doubles(s.x);
    for (index j = 0; j < cols; j++) {
        // From here at[i] is the union entry of row i. Values left from other columns do no harm,
        // as each row looked up below is in this column of the union.
        if (!shared)
            for (index e = c->colptr[j]; e < c->colptr[j + 1]; e++) at[c->rowidx[e]] = e;
        // With a shared pattern a state's own e is already the union's entry. Values of one entry
        // lie side by side: for S = 3, state 1 of entry 4 goes to x[13].
        for (index t = 0; t < S; t++)
            each_stored(m[t], j, [&](index i, index e) { x[(shared ? e : at[i]) * S + t] = value(m[t], e); });
        if (walked(j)) return interrupted();
    }
    c->x = x;
    return {};
}

}  // namespace spk
