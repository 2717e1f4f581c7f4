// values.cpp: A's values by product term of C = A*B, in one term walk for all state blocks.
#include "core/values.h"

#include <algorithm>
#include <cstdint>

#include "core/scratch.h"

namespace core {
namespace {

// Inputs of bond1_vals / bond1_vals_colidx, by position in the call.
enum {
    in_n = 1,
    in_rowptr_a = 3,
    in_colidx_a,
    in_vals_a,
    in_rowptr_b,
    in_colidx_b,
    in_nterms = 10,
    in_block,
    in_sum_states,
};

// 1 <= x <= hi in one unsigned compare: x-1 wraps to a huge value for x < 1.
inline bool in_range(index x, index hi) { return static_cast<std::uint64_t>(x) - 1 < static_cast<std::uint64_t>(hi); }

// x[0] + ... + x[len-1] in four interleaved partial sums, so that the loop vectorises; one value
// x gives 0 + x.
inline double block_sum(const double* x, index len)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    index t = 0;
    for (; t + 4 <= len; t += 4) {
        s0 += x[t];
        s1 += x[t + 1];
        s2 += x[t + 2];
        s3 += x[t + 3];
    }
    double s = (s0 + s1) + (s2 + s3);
    for (; t < len; t++) s += x[t];
    return s;
}

// cell[0..cnt-1] += the block sums of one entry's states x, block after block in block order.
// block_start[nb+1]: offset of every block's first state in x, and the number of states at the end.
inline void add_block_sums(const double* x, const index* block_start, index nb, double* cell, index cnt)
{
    for (index c = 0; c < nb; c++) {
        const double s = block_sum(x + block_start[c], block_start[c + 1] - block_start[c]);
        for (index q = 0; q < cnt; q++) cell[q] += s;
    }
}

// dst[0..len-1] = src[0..len-1], in pairs: the compiler vectorises that, while it turns a plain
// loop into a call to memmove per run, which takes up to twice the time for runs of a few values
// (bench_values, 4 states).
template <class T>
inline void copy_run(const T* __restrict src, index len, T* __restrict dst)
{
    index t = 0;
    for (; t + 2 <= len; t += 2) {
        dst[t] = src[t];
        dst[t + 1] = src[t + 1];
    }
    if (t < len) dst[t] = src[t];
}

// Rows of B are reached in random order, and waiting for their pointers and columns is most of
// the walk's time: asking for them ahead, for the entry of A 16 (pointers) and 8 (columns, whose
// pointers came in meanwhile) places on, makes the walk two to three times faster (bench_values).
// Entries out of range are passed over here; the walk refuses them when it gets there. Always
// inlined: a call to it has no effect the compiler can see, and it would drop the call.
template <bool with_colidx>
[[gnu::always_inline]] inline void fetch_ahead(index l, index_in aj, index rows_b, index_in bp, index_in bj)
{
    if (l + 16 <= aj.n) {
        const index k = aj.p[l + 15];
        if (in_range(k, rows_b)) __builtin_prefetch(bp.p + (k - 1));
    }
    if (with_colidx && l + 8 <= aj.n) {
        const index k = aj.p[l + 7];
        if (in_range(k, rows_b)) {
            const index q = bp.p[k - 1];
            if (in_range(q, bj.n)) __builtin_prefetch(bj.p + (q - 1));
        }
    }
}

// The term walk of both kernels. One walk serves every state block: a copied column is written
// whole (its blocks are adjacent slices of it), so each output line is touched once, and a summed
// cell takes its block sums in block order; that is what a walk per block would leave.
template <bool with_colidx>
status walk(index n, index block, index a_states, index out_rows, index_in ap, index_in aj,
            value_in ax, index_in bp, index_in bj, value_out tx, index_out tj)
{
    if (a_states < 1) return states_differ();
    if (block < 1) return bad_value(in_block, 1, block, 1, INT64_MAX, "a number of states");
    if (out_rows != 1 && out_rows != a_states)
        return bad_value(in_sum_states, 1, out_rows, 1, a_states, "a row count of the output: 1 or the states");
    if (static_cast<std::uint64_t>(ap.n) < rows_plus_one(n))
        return short_array(in_rowptr_a, ap.n, rows_plus_one(n), "elements", "n+1");

    // State blocks: block c (0-based) holds the states at offsets block_start[c] ..
    // block_start[c+1]-1 of a column, `block` of them, the last block 1 .. `block`.
    const index nb = (a_states - 1) / block + 1;
    scratch block_start_s;
    if (nb == INT64_MAX || !block_start_s.alloc({nb + 1})) return out_of_memory();  // nb+1 slots
    index* block_start = block_start_s.data();
    for (index c = 1; c < nb; c++) block_start[c] = block_start[c - 1] + block;  // [0] is 0 already
    block_start[nb] = a_states;

    const index rows_b = bp.n > 0 ? bp.n - 1 : 0;
    const index vals_cols = ax.n / a_states;  // entries of A that have values
    const index room = with_colidx ? std::min(tx.n / out_rows, tj.n) : tx.n / out_rows;  // terms that fit
    index p = 0;  // terms laid out so far

    for (index i = 1; i <= n; i++) {
        const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
        if (pe <= pa) continue;
        if (pa < 1 || pe - 1 > aj.n) return bad_range(in_rowptr_a, i, pa, pe - 1, in_colidx_a, aj.n);
        if (pe - 1 > vals_cols)
            return short_array(in_vals_a, vals_cols, static_cast<std::uint64_t>(pe - 1), "columns",
                               "one per entry of A reached");
        for (index l = pa; l < pe; l++) {
            fetch_ahead<with_colidx>(l, aj, rows_b, bp, bj);
            const index k = aj.p[l - 1];
            if (!in_range(k, rows_b)) return bad_value(in_colidx_a, l, k, 1, rows_b, "a row of B");
            const index qa = bp.p[k - 1], qe = bp.p[k];  // B's row k: entries qa .. qe-1
            if (qe <= qa) continue;
            if (with_colidx && (qa < 1 || qe - 1 > bj.n))
                return bad_range(in_rowptr_b, k, qa, qe - 1, in_colidx_b, bj.n);
            // qe > qa, so the unsigned difference is exact even where the signed one overflows
            const std::uint64_t len = static_cast<std::uint64_t>(qe) - static_cast<std::uint64_t>(qa);
            if (len > static_cast<std::uint64_t>(room - p))
                return too_many(in_nterms, room, "the list of product terms");
            const index cnt = static_cast<index>(len);  // terms p+1 .. p+cnt: entry l with B's row k

            if (with_colidx) copy_run(bj.p + (qa - 1), cnt, tj.p + p);
            const double* x = ax.p + (l - 1) * a_states;  // A's states of entry l
            if (out_rows == 1)
                add_block_sums(x, block_start, nb, tx.p + p, cnt);
            else
                for (index q = 0; q < cnt; q++) copy_run(x, a_states, tx.p + (p + q) * a_states);
            p += cnt;
        }
    }
    return {};
}

}  // namespace

status expand_vals(index n, index block, index a_states, index out_rows, index_in rowptr_a,
                   index_in colidx_a, value_in vals_a, index_in rowptr_b, value_out term_vals)
{
    return walk<false>(n, block, a_states, out_rows, rowptr_a, colidx_a, vals_a, rowptr_b, {},
                       term_vals, {});
}

status expand_vals_colidx(index n, index block, index a_states, index out_rows, index_in rowptr_a,
                          index_in colidx_a, value_in vals_a, index_in rowptr_b, index_in colidx_b,
                          value_out term_vals, index_out term_colidx)
{
    return walk<true>(n, block, a_states, out_rows, rowptr_a, colidx_a, vals_a, rowptr_b, colidx_b,
                      term_vals, term_colidx);
}

}  // namespace core
