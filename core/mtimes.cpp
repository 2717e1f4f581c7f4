// mtimes.cpp: C = A*B on the host's matrices, walked as C' = B'*A': a marker array finds each
// column's rows, a dense accumulator sums their terms, the rows are sorted, exact zeros dropped.
#include "core/mtimes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/columns.h"
#include "core/scratch.h"
#include "core/blocks.h"

namespace core {

index mtimes_threads_from = index{1} << 18;

namespace {

using operand = columns;

// Terms of column j of C: the entries of A's columns that B's column j selects.
index column_terms(const operand& a, const operand& b, index j)
{
    index t = 0;
    for (index kb = b.begin(j); kb < b.end(j); kb++) {
        const index r = b.row(kb, j);
        t += a.end(r) - a.begin(r);
    }
    return t;
}

// What a worker's columns of a sparse C need: the rows the current column has reached, as a bit
// a row (bits[(rows+63)/64]) with a bit a word of those (top[(words+63)/64]), so that they come
// out ascending by a scan that skips empty words, and as a list in order of discovery
// (list[rows]); acc[rows x S] their sums; at[S] the next entry of each C_s.
struct worker {
    scratch bits, top, list, acc, at;
    index words = 0, tops = 0;
    bool alloc(index rows, index S)
    {
        words = (rows + 63) / 64;
        tops = (words + 63) / 64;
        return bits.alloc({words}) && top.alloc({tops}) && list.alloc({rows}) && acc.alloc({rows, S}) &&
               at.alloc({S});
    }
    void release() { bits.release(), top.release(), list.release(), acc.release(), at.release(); }
};

// Bit b of 64-bit words.
inline std::uint64_t bit(index b) { return std::uint64_t{1} << (b & 63); }
inline int lowest(std::uint64_t w) { return std::countr_zero(w); }

// The rows of the bitmap into list, ascending, clearing it: cnt of them.
void scan_rows(std::uint64_t* bits, std::uint64_t* top, index tops, index* list)
{
    index n = 0;
    for (index t = 0; t < tops; t++) {
        for (std::uint64_t tw = top[t]; tw; tw &= tw - 1) {
            const index w = t * 64 + lowest(tw);
            for (std::uint64_t bw = bits[w]; bw; bw &= bw - 1) list[n++] = w * 64 + lowest(bw);
            bits[w] = 0;
        }
        top[t] = 0;
    }
}

// The poll of the stop flag every poll_every terms; `caller`: the calling thread's block.
struct poller {
    const run_opts& opts;
    bool caller;
    index budget = poll_every;
    bool stop(index terms)
    {
        if ((budget -= terms) >= 0) return false;
        budget = poll_every;
        return stop_requested(opts, caller);
    }
};

// Columns first..last-1 of every C_s, from entry w.at[s] of each on.
// masked: the operands are unions that hold zeros where a state stores no entry.
template <int S_, bool masked>
status walk_sparse(index first, index last, const operand& a, const operand& b, index S, const csc_out* c,
                   worker& w, poller& poll)
{
    const index states = S_ > 0 ? S_ : S;
    std::uint64_t* bits = reinterpret_cast<std::uint64_t*>(w.bits.data());
    std::uint64_t* top = reinterpret_cast<std::uint64_t*>(w.top.data());
    index* list = w.list.data();
    double* acc = doubles(w.acc);
    index* at = w.at.data();
    const index nb = b.colptr[b.cols];
    for (index j = first; j < last; j++) {
        index cnt = 0, terms = 0;
        for (index kb = b.colptr[j]; kb < b.colptr[j + 1]; kb++) {
            // A's columns come in random order: their pointers asked for 16 entries of B ahead,
            // their rows (two lines) and values 8 ahead.
            if (kb + 16 < nb) CORE_PREFETCH(a.colptr + b.rowidx[kb + 16]);
            if (kb + 8 < nb) {
                const index ka = a.colptr[b.rowidx[kb + 8]];
                CORE_PREFETCH(a.rowidx + ka + 7);
                CORE_PREFETCH(a.rowidx + ka);
                CORE_PREFETCH(a.x + ka * states);
            }
            const index r = b.rowidx[kb];
            const double* y = b.x + kb * states;
            terms += a.colptr[r + 1] - a.colptr[r];
            for (index ka = a.colptr[r]; ka < a.colptr[r + 1]; ka++) {
                const index i = a.rowidx[ka];
                double* z = acc + i * states;
                const double* xa = a.x + ka * states;
                // Every candidate takes the same steps whether its row is new or not, so no
                // branch hangs on the bit test: a new row's sums start from 0.
                std::uint64_t& word = bits[i >> 6];
                if (!(word & bit(i))) {
                    if (!word) top[i >> 12] |= bit(i >> 6);
                    word |= bit(i);
                    list[cnt++] = i;
                    for (index s = 0; s < states; s++) z[s] = 0.0;
                }
                if (masked) {
                    // a state that stores only one of the two factors has no such term
                    for (index s = 0; s < states; s++) z[s] += y[s] != 0 && xa[s] != 0 ? y[s] * xa[s] : 0.0;
                } else {
                    for (index s = 0; s < states; s++) z[s] += y[s] * xa[s];
                }
            }
        }
        if (poll.stop(terms)) return interrupted();
        // Ascending: by the scan, unless the column has too few rows for its words to pay.
        if (cnt * 8 >= w.tops) {
            scan_rows(bits, top, w.tops, list);
        } else {
            std::sort(list, list + cnt);
            for (index t = 0; t < cnt; t++) bits[list[t] >> 6] = 0, top[list[t] >> 12] = 0;
        }
        for (index s = 0; s < states; s++) {
            index p = at[s];
            for (index t = 0; t < cnt; t++) {
                const double v = acc[list[t] * states + s];
                if (v == 0) continue;  // the host keeps no entry that sums to zero
                c[s].rowidx[p] = list[t];
                c[s].x[p] = v;
                p++;
            }
            c[s].colptr[j + 1] = p;
            at[s] = p;
        }
    }
    return {};
}

status walk_sparse_any(index first, index last, const operand& a, const operand& b, index S, const csc_out* c,
                       worker& w, poller& poll)
{
    const bool masked = a.padded || b.padded;
    switch (S) {
    case 1: return walk_sparse<1, false>(first, last, a, b, S, c, w, poll);
    case 2: return masked ? walk_sparse<2, true>(first, last, a, b, S, c, w, poll)
                          : walk_sparse<2, false>(first, last, a, b, S, c, w, poll);
    case 4: return masked ? walk_sparse<4, true>(first, last, a, b, S, c, w, poll)
                          : walk_sparse<4, false>(first, last, a, b, S, c, w, poll);
    default: return masked ? walk_sparse<0, true>(first, last, a, b, S, c, w, poll)
                           : walk_sparse<0, false>(first, last, a, b, S, c, w, poll);
    }
}

// Columns first..last-1 of a full C[a.rows x b.cols]: C(:,j) += A(:,r)*B(r,j) for B's entries
// (r, j) in order, every element of a full operand among them.
status walk_full(index first, index last, const operand& a, const operand& b, value_out c, poller& poll)
{
    for (index j = first; j < last; j++) {
        double* col = c.p + j * a.rows;
        index terms = 0;
        for (index kb = b.begin(j); kb < b.end(j); kb++) {
            const index r = b.row(kb, j);
            const double y = b.x[kb];
            const index ka = a.begin(r), ke = a.end(r);
            terms += ke - ka;
            if (!a.colptr) {
                const double* xa = a.x + ka;
                for (index i = 0; i < a.rows; i++) col[i] += y * xa[i];
            } else {
                for (index k = ka; k < ke; k++) col[a.rowidx[k]] += y * a.x[k];
            }
        }
        if (poll.stop(terms)) return interrupted();
    }
    return {};
}

// Columns of C in blocks of about equal terms for opts.threads; one block when threads are not
// asked for, the work is small or the table cannot be had. cum[j]: terms of columns 0..j-1.
int plan(const operand& a, const operand& b, const run_opts& opts, scratch& cum_s, index* bounds)
{
    const index n = b.cols;
    bounds[0] = 1;
    bounds[1] = n + 1;
    const int nw = workers(opts, n);
    if (nw < 2 || !cum_s.alloc({n + 1})) return 1;
    std::uint64_t* cum = reinterpret_cast<std::uint64_t*>(cum_s.data());
    for (index j = 0; j < n; j++) cum[j + 1] = cum[j] + static_cast<std::uint64_t>(column_terms(a, b, j));
    if (cum[n] < static_cast<std::uint64_t>(std::max<index>(mtimes_threads_from, 0))) return 1;
    split_rows(cum, n, nw, bounds);  // rows 1..n of the split are columns 0..n-1
    return nw;
}

status first_failure(const status* st, int nb)
{
    for (int k = 0; k < nb; k++)
        if (!st[k]) return st[k];
    return {};
}

}  // namespace

status mtimes_terms(const csc_in& a, const csc_in& b, index* terms)
{
    if (status s = check_csc(a); !s) return s;
    if (status s = check_csc(b); !s) return s;
    const operand oa{a.colptr, a.rowidx, nullptr, a.rows, a.cols}, ob{b.colptr, b.rowidx, nullptr, b.rows, b.cols};
    std::uint64_t t = 0;
    for (index j = 0; j < b.cols; j++) t += static_cast<std::uint64_t>(column_terms(oa, ob, j));
    if (t >= (std::uint64_t{1} << 60)) return out_of_memory();  // no output of that size exists
    *terms = static_cast<index>(t);
    return {};
}

status mtimes_sparse(const csc_in* a, const csc_in* b, index S, const csc_out* c, const run_opts& opts)
{
    if (S < 1) return {};
    for (index s = 0; s < S; s++) {
        index terms = 0;
        if (status st = mtimes_terms(a[s], b[s], &terms); !st) return st;
        if (c[s].room < terms) return too_many(c[s].arg, c[s].room, "the product");
    }
    operand oa, ob;
    columns_scratch ua, ub;
    if (S == 1 ? !one_state(a[0], ua, &oa) || !one_state(b[0], ub, &ob)
               : !union_of_states(a, S, ua, &oa) || !union_of_states(b, S, ub, &ob))
        return out_of_memory();
    for (index s = 0; s < S; s++) c[s].colptr[0] = 0;

    scratch cum_s;
    index bounds[max_workers + 1];
    int nb = plan(oa, ob, opts, cum_s, bounds);
    cum_s.release();
    worker w[max_workers];
    for (int k = 0; k < nb; k++)
        if (!w[k].alloc(oa.rows, S)) {
            for (int i = 0; i <= k; i++) w[i].release();  // all of it, before one thread asks for its own
            if (nb == 1 || !w[0].alloc(oa.rows, S)) return out_of_memory();
            nb = 1;
            bounds[1] = ob.cols + 1;
            break;
        }
    // Block k writes each C_s from where the terms of the columns before it could reach (its
    // room: every entry of C_s takes a term of A_s*B_s); the blocks are moved together after.
    for (int k = 1; k < nb; k++)
        for (index s = 0; s < S; s++) {
            const operand pa{a[s].colptr, a[s].rowidx, nullptr, a[s].rows, a[s].cols};
            const operand pb{b[s].colptr, b[s].rowidx, nullptr, b[s].rows, b[s].cols};
            index t = 0;
            for (index j = bounds[k - 1] - 1; j < bounds[k] - 1; j++) t += column_terms(pa, pb, j);
            w[k].at.data()[s] = w[k - 1].at.data()[s] + t;
        }
    index* region = nullptr;  // the first entry each block's walk writes, per state
    scratch region_s;
    if (nb > 1) {
        if (!region_s.alloc({nb, S})) return out_of_memory();
        region = region_s.data();
        for (int k = 0; k < nb; k++)
            for (index s = 0; s < S; s++) region[k * S + s] = w[k].at.data()[s];
    }
    status st[max_workers];
    run_blocks(nb, [&](int k) {
        poller poll{opts, k == 0};
        st[k] = walk_sparse_any(bounds[k] - 1, bounds[k + 1] - 1, oa, ob, S, c, w[k], poll);
    });
    if (status s = first_failure(st, nb); !s) return s;
    for (int k = 1; k < nb; k++)
        for (index s = 0; s < S; s++) {
            const index from = region[k * S + s], to = w[k - 1].at.data()[s], len = w[k].at.data()[s] - from;
            if (from != to) {
                std::memmove(c[s].rowidx + to, c[s].rowidx + from, static_cast<std::size_t>(len) * sizeof(index));
                std::memmove(c[s].x + to, c[s].x + from, static_cast<std::size_t>(len) * sizeof(double));
                for (index j = bounds[k] - 1; j < bounds[k + 1] - 1; j++) c[s].colptr[j + 1] -= from - to;
            }
            w[k].at.data()[s] = to + len;
        }
    return {};
}

status mtimes_full(const csc_in& a, const csc_in& b, value_out c, const run_opts& opts)
{
    if (status s = check_csc(a); !s) return s;
    if (status s = check_csc(b); !s) return s;
    index need = 0;
    if (mul_overflow(a.rows, b.cols, &need) || c.n < need) return too_many(c.arg, c.n, "the product");
    operand oa, ob;
    columns_scratch ua, ub;
    if (!one_state(a, ua, &oa) || !one_state(b, ub, &ob)) return out_of_memory();
    scratch cum_s;
    index bounds[max_workers + 1];
    const int nb = plan(oa, ob, opts, cum_s, bounds);
    status st[max_workers];
    run_blocks(nb, [&](int k) {
        poller poll{opts, k == 0};
        st[k] = walk_full(bounds[k] - 1, bounds[k + 1] - 1, oa, ob, c, poll);
    });
    return first_failure(st, nb);
}

}  // namespace core
