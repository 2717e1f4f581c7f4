// mtimes.cpp: C = A*B on the host's matrices, walked as C' = B'*A': a marker array finds each
// column's rows, a dense accumulator sums their terms, the rows are sorted, exact zeros dropped.
#include "mtimes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "columns.h"
#include "scratch.h"
#include "blocks.h"

namespace spk {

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
// A column about as dense as A's rows marks them instead in a byte a row (hit[rows]), read out
// by one pass. acc is 0 wherever no column is being summed.
struct worker {
    scratch bits, top, hit, list, acc, at;
    index words = 0, tops = 0;
    bool alloc(index rows, index S)
    {
        words = (rows + 63) / 64;
        tops = (words + 63) / 64;
        return bits.alloc({words}) && top.alloc({tops}) && hit.alloc({words, 8}) && list.alloc({rows}) &&
               acc.alloc({rows, S}) && at.alloc({S});
    }
    void release() { bits.release(), top.release(), hit.release(), list.release(), acc.release(), at.release(); }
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


// Columns first..last-1 of every C_s, from entry w.at[s] of each on.
// masked: the operands are unions that hold zeros where a state stores no entry.
template <int S_, bool masked>
status walk_sparse(index first, index last, const operand& a, const operand& b, index S, const csc_out* c,
                   worker& w, stop_check& stop)
{
    const index states = S_ > 0 ? S_ : S;
    std::uint64_t* bits = reinterpret_cast<std::uint64_t*>(w.bits.data());
    std::uint64_t* top = reinterpret_cast<std::uint64_t*>(w.top.data());
    unsigned char* hit = reinterpret_cast<unsigned char*>(w.hit.data());
    index* list = w.list.data();
    double* acc = doubles(w.acc);
    index* at = w.at.data();
    const index nb = b.colptr[b.cols];
    // C(i,j) += B(r,j)*A(i,r): acc starts from 0 for every column, as the host's sums do.
    const auto add = [&](double* z, const double* y, const double* xa) {
        if (masked) {
            // a state that stores only one of the two factors has no such term
            for (index s = 0; s < states; s++) z[s] += y[s] != 0 && xa[s] != 0 ? y[s] * xa[s] : 0.0;
        } else {
            for (index s = 0; s < states; s++) z[s] += y[s] * xa[s];
        }
    };
    for (index j = first; j < last; j++) {
        index cnt = 0, terms = 0;
        for (index kb = b.colptr[j]; kb < b.colptr[j + 1]; kb++) terms += a.colptr[b.rowidx[kb] + 1] - a.colptr[b.rowidx[kb]];
        if (stop.spend(terms)) return interrupted();
        if (terms * 4 >= a.rows) {
            // Dense: every term marks its row and adds, with no test; the rows come out in order.
            for (index kb = b.colptr[j]; kb < b.colptr[j + 1]; kb++) {
                const index r = b.rowidx[kb];
                const double* y = b.x + kb * states;
                for (index ka = a.colptr[r]; ka < a.colptr[r + 1]; ka++) {
                    const index i = a.rowidx[ka];
                    hit[i] = 1;
                    add(acc + i * states, y, a.x + ka * states);
                }
            }
            for (index i = 0; i < a.rows; i++) {
                list[cnt] = i;
                cnt += hit[i];
                hit[i] = 0;
            }
        } else {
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
                // and the sums those rows land on, 4 entries ahead, once their rows are in
                if (kb + 4 < nb) {
                    const index r4 = b.rowidx[kb + 4];
                    for (index ka = a.colptr[r4]; ka < a.colptr[r4 + 1]; ka++) CORE_PREFETCH(acc + a.rowidx[ka] * states);
                }
                const index r = b.rowidx[kb];
                const double* y = b.x + kb * states;
                for (index ka = a.colptr[r]; ka < a.colptr[r + 1]; ka++) {
                    const index i = a.rowidx[ka];
                    std::uint64_t& word = bits[i >> 6];
                    if (!(word & bit(i))) {  // a row new to the column
                        if (!word) top[i >> 12] |= bit(i >> 6);
                        word |= bit(i);
                        list[cnt++] = i;
                    }
                    add(acc + i * states, y, a.x + ka * states);
                }
            }
            // Ascending: by the scan, unless the column has too few rows for its words to pay.
            if (cnt * 8 >= w.tops) {
                scan_rows(bits, top, w.tops, list);
            } else {
                std::sort(list, list + cnt);
                for (index t = 0; t < cnt; t++) bits[list[t] >> 6] = 0, top[list[t] >> 12] = 0;
            }
        }
        // Each row's sums go to the states' own matrices, none that sums to zero (the host keeps
        // no such entry), and back to 0.
        for (index t = 0; t < cnt; t++) {
            const index i = list[t];
            double* z = acc + i * states;
            for (index s = 0; s < states; s++) {
                if (z[s] != 0) {  // written only when kept: the room holds the kept entries alone
                    c[s].rowidx[at[s]] = i;
                    c[s].x[at[s]] = z[s];
                    at[s]++;
                }
                z[s] = 0.0;
            }
        }
        for (index s = 0; s < states; s++) c[s].colptr[j + 1] = at[s];
    }
    return {};
}

status walk_sparse_any(index first, index last, const operand& a, const operand& b, index S, const csc_out* c,
                       worker& w, stop_check& stop)
{
    const bool masked = a.padded || b.padded;
    switch (S) {
    case 1: return walk_sparse<1, false>(first, last, a, b, S, c, w, stop);
    case 2: return masked ? walk_sparse<2, true>(first, last, a, b, S, c, w, stop)
                          : walk_sparse<2, false>(first, last, a, b, S, c, w, stop);
    case 4: return masked ? walk_sparse<4, true>(first, last, a, b, S, c, w, stop)
                          : walk_sparse<4, false>(first, last, a, b, S, c, w, stop);
    default: return masked ? walk_sparse<0, true>(first, last, a, b, S, c, w, stop)
                           : walk_sparse<0, false>(first, last, a, b, S, c, w, stop);
    }
}

// Columns first..last-1 of a full C[a.rows x b.cols]: C(:,j) += A(:,r)*B(r,j) for B's entries
// (r, j) in order, every element of a full operand among them.
status walk_full(index first, index last, const operand& a, const operand& b, value_out c, stop_check& stop)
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
        if (stop.spend(terms)) return interrupted();
    }
    return {};
}

// Columns of C (rows 1..n of the split: column j-1 is row j) in blocks of about equal terms.
row_split split_columns(const operand& a, const operand& b, const run_opts& opts)
{
    return split_by_cost(b.cols, opts, mtimes_threads_from, [&](std::uint64_t* cum, int) {
        for (index j = 0; j < b.cols; j++) cum[j + 1] = cum[j] + static_cast<std::uint64_t>(column_terms(a, b, j));
    });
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

    row_blocks<worker> blocks(split_columns(oa, ob, opts));
    const auto get = [&](const row_block&, worker& w) { return w.alloc(oa.rows, S); };
    if (!blocks.alloc(get)) return out_of_memory();
    // Block k writes each C_s from where the terms of the columns before it could reach (its
    // room: every entry of C_s takes a term of A_s*B_s); the blocks are moved together after.
    scratch region_s, end_s;  // per block and state: the first entry its walk writes, and its end
    const auto per_block = [&] {
        if (region_s.alloc({blocks.count(), S}) && end_s.alloc({blocks.count(), S})) return true;
        region_s.release(), end_s.release();
        return false;
    };
    // When they cannot be had for every block, the call goes on as one block, as it would on one thread.
    if (!per_block() && (blocks.count() == 1 || !blocks.one_block_only(get) || !per_block())) return out_of_memory();
    const int nb = blocks.count();
    index *region = region_s.data(), *end = end_s.data();
    for (int k = 1; k < nb; k++)
        for (index s = 0; s < S; s++) {
            const operand pa{a[s].colptr, a[s].rowidx, nullptr, a[s].rows, a[s].cols};
            const operand pb{b[s].colptr, b[s].rowidx, nullptr, b[s].rows, b[s].cols};
            index t = 0;
            for (index j = blocks.block(k - 1).first - 1; j < blocks.block(k).first - 1; j++) t += column_terms(pa, pb, j);
            region[k * S + s] = region[(k - 1) * S + s] + t;
        }
    if (status st = blocks.run([&](const row_block& blk, worker& w) {
            std::copy(region + blk.k * S, region + (blk.k + 1) * S, w.at.data());
            stop_check stop(opts, blk.on_caller());
            const status ended = walk_sparse_any(blk.first - 1, blk.last - 1, oa, ob, S, c, w, stop);
            std::copy(w.at.data(), w.at.data() + S, end + blk.k * S);
            return ended;
        });
        !st)
        return st;
    for (int k = 1; k < nb; k++) {
        const row_block blk = blocks.block(k);
        for (index s = 0; s < S; s++) {
            const index from = region[k * S + s], to = end[(k - 1) * S + s], len = end[k * S + s] - from;
            if (from != to) {
                std::memmove(c[s].rowidx + to, c[s].rowidx + from, static_cast<std::size_t>(len) * sizeof(index));
                std::memmove(c[s].x + to, c[s].x + from, static_cast<std::size_t>(len) * sizeof(double));
                for (index j = blk.first - 1; j < blk.last - 1; j++) c[s].colptr[j + 1] -= from - to;
            }
            end[k * S + s] = to + len;
        }
    }
    return {};
}

status mtimes_full(const csc_in& a, const csc_in& b, value_out c, const run_opts& opts)
{
    if (status s = check_csc(a); !s) return s;
    if (status s = check_csc(b); !s) return s;
    index need = 0;
    if (mul_overflow(a.rows, b.cols, &need) || c.n < need) return too_many(c.arg, c.n, "the product");
    if (need == 0) return {};  // nothing to write, however many columns B has
    operand oa, ob;
    columns_scratch ua, ub;
    if (!one_state(a, ua, &oa) || !one_state(b, ub, &ob)) return out_of_memory();
    row_blocks<no_scratch> blocks(split_columns(oa, ob, opts));
    return blocks.run([&](const row_block& blk, no_scratch&) {
        stop_check stop(opts, blk.on_caller());
        return walk_full(blk.first - 1, blk.last - 1, oa, ob, c, stop);
    });
}

}  // namespace spk
