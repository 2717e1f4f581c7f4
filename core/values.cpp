// values.cpp: A's values by product term of C = A*B, in one term walk for all state blocks.
#include "values.h"

#include <algorithm>
#include <cstdint>

#include "ahead.h"
#include "blocks.h"
#include "scratch.h"

namespace spk {

index vals_threads_from = threads_pay_from;

namespace {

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
inline void copy_run(const T* CORE_RESTRICT src, index len, T* CORE_RESTRICT dst)
{
    index t = 0;
    for (; t + 2 <= len; t += 2) {
        dst[t] = src[t];
        dst[t + 1] = src[t + 1];
    }
    if (t < len) dst[t] = src[t];
}

// The term walk of both kernels. One walk serves every state block: a copied column is written
// whole (its blocks are adjacent slices of it), so each output line is touched once, and a summed
// cell takes its block sums in block order; that is what a walk per block would leave.
}  // namespace

status expand_vals_check(index n, const term_layout& how, const tensor_in& a)
{
    const index block = how.block.v, out_rows = how.out_rows.v, a_states = a.states;
    if (a_states < 1) return {};  // the states rule, which the kernel reports
    if (block < 1) return bad_value(how.block.arg, 1, block, 1, INT64_MAX, "a number of states");
    if (out_rows != 1 && out_rows != a_states)
        return bad_value(how.out_rows.arg, 1, out_rows, 1, a_states, "a row count of the output: 1 or the states");
    return check_rows_with_values(n, a);
}

namespace {

// Work a term costs, in values moved or added: its column of C, and its column of states or
// its block sums; past poll_every it counts as poll_every (a flag's ask a term at most).
inline index term_cost(bool with_colidx, index out_rows, index nb, index a_states)
{
    const index v = out_rows == 1 ? nb : a_states;
    return v >= poll_every ? poll_every : v + (with_colidx ? 1 : 0);
}

template <bool with_colidx>
status walk(index n, const term_layout& how, const tensor_in& a, const tensor_in& b, value_out tx, index_out tj,
            const run_opts& opts)
{
    const index block = how.block.v, out_rows = how.out_rows.v, a_states = a.states;
    const index_in ap = a.rowptr, aj = a.colidx, bp = b.rowptr, bj = b.colidx;
    const value_in ax = a.vals;
    if (a_states < 1) return states_differ();
    if (status s = expand_vals_check(n, how, a); !s) return s;

    // State blocks: block c (0-based) holds the states at offsets block_start[c] ..
    // block_start[c+1]-1 of a column, `block` of them, the last block 1 .. `block`.
    const index nb = (a_states - 1) / block + 1;
    scratch block_start_s;
    if (nb == INT64_MAX || !block_start_s.alloc({nb + 1})) return out_of_memory();  // nb+1 slots
    index* block_start = block_start_s.data();
    for (index c = 1; c < nb; c++) block_start[c] = block_start[c - 1] + block;  // [0] is 0 already
    block_start[nb] = a_states;

    const index rows_b = b.rows();
    const index room = with_colidx ? std::min(tx.n / out_rows, tj.n) : tx.n / out_rows;  // terms that fit

    // The flag is asked by work done, not by terms: with many states one term is thousands of
    // values, so an entry's terms are laid out in chunks of about poll_every values.
    stop_check stop(opts, true);
    const index per_term = term_cost(with_colidx, out_rows, nb, a_states);
    const index chunk = std::max<index>(poll_every / per_term, 1);  // terms between two asks at most
    const index per_chunk = out_rows == 1 ? std::min(a_states, poll_every) : 0;  // the block sums, made again for every chunk

    const listed_rows b_rows{aj.p, aj.n, bp.p, rows_b, bj.n};  // the B rows A's entries select
    // A's rows first .. last-1, their terms laid out from p on.
    const auto rows = [&](index first, index last, index p, stop_check& flag) {
        for (index i = first; i < last; i++) {
            const index pa = ap.p[i - 1], pe = ap.p[i];  // A's row i: entries pa .. pe-1
            if (flag.spend(1)) return interrupted();
            if (pe <= pa) continue;  // the row's range was checked before, inside colidx and vals
            for (index l = pa; l < pe; l++) {
                // Rows of B are reached in random order, and waiting for their pointers and columns
                // is most of the walk's time: asking for them 16 (pointers) and 8 (columns) entries
                // of A ahead makes the walk two to three times faster (bench_values).
                fetch_pointers(b_rows, l + 15);
                if constexpr (with_colidx) {
                    index lo, end;
                    if (fetched_range(b_rows, l + 7, &lo, &end))
                        CORE_PREFETCH(bj.p + (lo - 1));
                }
                const index k = aj.p[l - 1];
                if (!in_range(k, rows_b)) return bad_value(aj.arg, l, k, 1, rows_b, "a row of B");
                const index qa = bp.p[k - 1], qe = bp.p[k];  // B's row k: entries qa .. qe-1
                if (qe <= qa) {
                    if (flag.spend(1)) return interrupted();
                    continue;
                }
                if (with_colidx && (qa < 1 || qe - 1 > bj.n))
                    return bad_range(bp.arg, k, qa, qe - 1, bj.arg, bj.n);
                // qe > qa, so the unsigned difference is exact even where the signed one overflows
                const std::uint64_t len = static_cast<std::uint64_t>(qe) - static_cast<std::uint64_t>(qa);
                if (len > static_cast<std::uint64_t>(room - p))
                    return too_many(tx.arg, room, "the list of product terms");
                const index cnt = static_cast<index>(len);  // terms p+1 .. p+cnt: entry l with B's row k
                const double* x = ax.p + (l - 1) * a_states;  // A's states of entry l
                for (index q0 = 0; q0 < cnt; q0 += chunk) {  // terms p+q0+1 .. p+q0+len
                    const index len_q = std::min(chunk, cnt - q0), at = p + q0;
                    if (flag.spend(1 + per_chunk + len_q * per_term)) return interrupted();
                    if (with_colidx) copy_run(bj.p + (qa - 1) + q0, len_q, tj.p + at);
                    if (out_rows == 1)
                        add_block_sums(x, block_start, nb, tx.p + at, len_q);
                    else
                        for (index q = 0; q < len_q; q++) copy_run(x, a_states, tx.p + (at + q) * a_states);
                }
                p += cnt;
            }
        }
        return status{};
    };
    // On threads: A's rows in blocks of about equal terms, each laying out its terms from the
    // count of the terms of the rows before it (an entry outside B counting none: the block
    // holding it fails, and so the call, before any block after it counts).
    scratch terms_s;  // terms[n+1]: the terms of rows 1..i, saturating
    std::uint64_t* terms = nullptr;
    row_blocks<no_scratch> blocks(split_by_cost(n, opts, vals_threads_from, [&](std::uint64_t* cum, int) {
        if (!terms_s.alloc({n + 1})) return;  // one block
        terms = reinterpret_cast<std::uint64_t*>(terms_s.data());
        for (index i = 1; i <= n; i++) {
            std::uint64_t t = 0, c = 1;
            for (index l = ap.p[i - 1]; l < ap.p[i]; l++) {
                const index k = aj.p[l - 1];
                const std::uint64_t len = in_range(k, rows_b) && bp.p[k] > bp.p[k - 1]
                                              ? static_cast<std::uint64_t>(bp.p[k]) - static_cast<std::uint64_t>(bp.p[k - 1])
                                              : 0;
                t = add_sat(t, len), c = add_sat(c, add_sat(1, len));
            }
            terms[i] = add_sat(terms[i - 1], t), cum[i] = add_sat(cum[i - 1], c);
        }
    }));
    if (blocks.count() == 1 || !terms) return rows(1, n + 1, 0, stop);
    return blocks.run([&](const row_block& blk, no_scratch&) {
        stop_check other(opts, false);
        // the terms before the block: at most room when every block before it fits
        const index p0 = static_cast<index>(std::min<std::uint64_t>(terms[blk.first - 1], static_cast<std::uint64_t>(room)));
        return rows(blk.first, blk.last, p0, blk.on_caller() ? stop : other);
    });
}

}  // namespace

status expand_vals(index n, const term_layout& how, const tensor_in& a, const tensor_in& b, value_out term_vals,
                   const run_opts& opts)
{
    return walk<false>(n, how, a, b, term_vals, {}, opts);
}

status expand_vals_colidx(index n, const term_layout& how, const tensor_in& a, const tensor_in& b,
                          value_out term_vals, index_out term_colidx, const run_opts& opts)
{
    return walk<true>(n, how, a, b, term_vals, term_colidx, opts);
}

}  // namespace spk
