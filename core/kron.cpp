// kron.cpp: R = A*kron(B, C) with values: T's row by a stamped table, then R's, row by row.
#include "kron.h"

#include <algorithm>
#include <cstdint>

#include "blocks.h"
#include "scratch.h"

namespace spk {

index kron_threads_from = threads_pay_from;

namespace {

using u64 = std::uint64_t;

// The divisor test runs before the multiplication, so the product never wraps, and y = 0 is taken
// first to keep the division legal. A result of UINT64_MAX reads as "too many" in the sums and
// limits that follow.
inline u64 mul_sat(u64 x, u64 y) { return y != 0 && x > UINT64_MAX / y ? UINT64_MAX : x * y; }

// Pointers are 1-based values in a 0-based array: row j's entries are ptr.p[j-1] to ptr.p[j]-1.
// With decreasing pointers the length would be negative and turn into a huge count in the u64
// casts of row_candidates, hence the order checks made beforehand.
inline index len_of(index_in ptr, index j)  // row j of checked, non-decreasing pointers
{
    return ptr.p[j] - ptr.p[j - 1];
}

// The candidates of row i: of T (A's entries times C's rows) and a bound of R's (each T
// candidate times its B row), saturating.
void row_candidates(const tensor_in& a, const tensor_in& b, const tensor_in& c, index i, u64* ct, u64* cr)
{
    *ct = 0, *cr = 0;
    const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
    for (index e = pa; e < pe; e++) {
        // The two index columns lie one after the other, a.nnz elements each: with nnz = 5, entry
        // 2 has its j1 at p[1] and its j2 at p[6].
        const index j1 = a.colidx.p[e - 1], j2 = a.colidx.p[a.nnz + e - 1];
        // An entry whose C row has 3 entries and whose B row has 4 adds 3 to *ct and 12 to *cr.
        // Pairs that coincide are counted again each time, so both are upper bounds of the
        // distinct pairs.
        const u64 lc = static_cast<u64>(len_of(c.rowptr, j2)), lb = static_cast<u64>(len_of(b.rowptr, j1));
        *ct = add_sat(*ct, lc);
        *cr = add_sat(*cr, mul_sat(lc, lb));
    }
}

// Row j of m (checked, non-decreasing pointers) inside its colidx and its values.
status check_row(const tensor_in& m, index j)
{
    const index qa = m.rowptr.p[j - 1], qe = m.rowptr.p[j];
    // An empty row reads nothing, so it passes whatever its pointers say. The column numbers are
    // not looked at here; pairs_of_row refuses bad ones during the walk.
    if (qe <= qa) return {};
    if (qa < 1 || qe - 1 > m.colidx.n) return bad_range(m.rowptr.arg, j, qa, qe - 1, m.colidx.arg, m.colidx.n);
    // Dividing the value count by the states avoids a product that could overflow and drops an
    // incomplete last column: 20 values at 3 states give 6 columns, so a row reaching entry 7 is
    // refused.
    if (qe - 1 > m.vals.n / m.states)
        return short_array(m.vals.arg, m.vals.n / m.states, static_cast<u64>(qe - 1), "columns",
                           "one per entry reached");
    return {};
}

struct pair_key {
    index x, y;
};

// A table of pairs (x, y) of the current row: slot h holds the row that stored it, x, y and the
// pair's place in the row's list. Sized for `cap` pairs at half load.
struct pair_table {
    scratch s;
    index mask = 0;

    // The slot count is a power of two of at least 2 * cap, so that mask can replace a remainder:
    // cap = 5 gives 16 slots and mask 15, cap = 0 still gives 2. False means the table would be
    // too large or the scratch could not be had.
    [[nodiscard]] bool alloc(u64 cap)
    {
        index slots = 2;
        while (static_cast<u64>(slots) < 2 * cap) {
            if (slots >= size_limit / 8) return false;
            slots *= 2;
        }
        mask = slots - 1;
        return s.alloc({4, slots});
    }
    // The place of (x, y) in row i's list, or -1 after storing it with place `next`.
    index find(index i, index x, index y, index next)
    {
        // A slot counts as free for row i unless its stamp is i. So no slot may hold i before row
        // i begins: one table must not walk the same row twice, or it would return places of a
        // list already dropped.
        index* t = s.data();
        u64 h = (static_cast<u64>(x) * 0x9E3779B97F4A7C15u) ^ (static_cast<u64>(y) * 0xC2B2AE3D27D4EB4Fu);
        // The mask keeps only low bits, and the low bits of a product depend only on the low bits
        // of its factors, so the high bits are folded down before the slot is picked.
        h ^= h >> 29;
        // Linear probing with wrap-around. It ends because cap bounds the row's distinct pairs and
        // at least half the slots stay free for this row; nothing is removed within a row, so a
        // free slot proves that the pair is new.
        for (index k = static_cast<index>(h) & mask;; k = (k + 1) & mask) {
            index* slot = t + 4 * k;
            if (slot[0] != i) {
                slot[0] = i, slot[1] = x, slot[2] = y, slot[3] = next;
                return -1;
            }
            if (slot[1] == x && slot[2] == y) return slot[3];
        }
    }
};

// A block's scratch: both tables and T's list (j1, k2 and S values each).
struct walk_scratch {
    pair_table t, r;
    scratch t_list, t_vals;
    void release()
    {
        t.s.release(), r.s.release(), t_list.release(), t_vals.release();
    }
};

// The entries of m's row j against table tab in row i: each column col (within 1..ncols) makes
// the pair key(col); a new one takes place *count, fresh(place, col) storing it, then each adds
// its term, term(place, q).
template <class Key, class Fresh, class Term>
CORE_INLINE status pairs_of_row(const tensor_in& m, index j, index ncols, const char* what, pair_table& tab, index i,
                                index* count, const Key& key, const Fresh& fresh, const Term& term)
{
    for (index q = m.rowptr.p[j - 1]; q < m.rowptr.p[j]; q++) {
        const index col = m.colidx.p[q - 1];
        // This is the only test of B's and C's column numbers, and it comes before the table is
        // touched. A fault here can therefore arise after earlier rows have been written to the
        // output.
        if (!in_range(col, ncols)) return bad_value(m.colidx.arg, q, col, 1, ncols, what);
        const pair_key xy = key(col);
        index at = tab.find(i, xy.x, xy.y, *count);
        if (at < 0) {
            // The place just stored by find is the old *count, so table and list stay in step: the
            // first new pair gets 0, the next 1. fresh must run before term, as it sets the sums
            // to zero that term adds to.
            at = (*count)++;
            if (status s = fresh(at, col); !s) return s;
        }
        term(at, q);
    }
    return {};
}

// Holds references only, so sizes and tensors must outlive it. It has no state of its own that
// changes; what a row alters is in the walk_scratch passed in, which lets blocks share one walk.
struct kron_walk {
    const pair_sizes& n;
    const tensor_in &a, &b, &c;
    index S;

    // Row i: R's pairs into k1[], k2[] (places 0.., at most room) and with values their sums
    // into rv[S x]; *got the row's count. Columns of B and C outside 1..nk1, 1..nk2 are refused.
    template <bool values>
    status row(walk_scratch& w, index i, index* k1o, index* k2o, int arg, double* rv, index room, index* got,
               stop_check& stop) const
    {
        index* tl = w.t_list.data();
        double* tv = reinterpret_cast<double*>(w.t_vals.data());
        index nt = 0;
        const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
        for (index e = pa; e < pe; e++) {
            const index j1 = a.colidx.p[e - 1], j2 = a.colidx.p[a.nnz + e - 1];
            // The extra one makes entries with an empty C row count as work too, so a long run of
            // them still reaches a stop request.
            if (stop.spend(1 + len_of(c.rowptr, j2))) return interrupted();
            const double* av = a.vals.p + (e - 1) * S;
            // First half: A's entries are joined with C's rows into T, keyed by (j1, k2). Entries
            // (2,1) and (2,3) whose C rows both hold column 5 fall into the one T entry (2,5), so
            // B's row 2 is walked once for it instead of twice.
            const status st = pairs_of_row(
                c, j2, n.nk2, "within nk2", w.t, i, &nt, [j1](index k2) { return pair_key{j1, k2}; },
                [&](index t, index k2) {
                    tl[2 * t] = j1, tl[2 * t + 1] = k2;
                    // t_vals is reused from row to row and still holds the previous row's sums, so
                    // a new place has to be cleared.
                    if constexpr (values)
                        for (index s = 0; s < S; s++) tv[t * S + s] = 0;
                    return status{};
                },
                [&](index t, index q) {
                    if constexpr (values) {
                        const double* cv = c.vals.p + (q - 1) * S;
                        for (index s = 0; s < S; s++) tv[t * S + s] += av[s] * cv[s];
                    }
                });
            if (!st) return st;
        }
        index nr = 0;
        // Second half: T's list is walked in order of discovery, not in table order. That fixes
        // both the order of R's pairs and the order in which the terms are added, and so the
        // rounding.
        for (index t = 0; t < nt; t++) {
            const index j1 = tl[2 * t], k2 = tl[2 * t + 1];
            if (stop.spend(1 + len_of(b.rowptr, j1))) return interrupted();
            const status st = pairs_of_row(
                b, j1, n.nk1, "within nk1", w.r, i, &nr, [k2](index k1) { return pair_key{k1, k2}; },
                [&](index r, index k1) {
                    // Without values the output pointers are null and room is 0; the limit and the
                    // stores are compiled out, and the walk only counts.
                    if constexpr (values) {
                        // Tested before the store, so a row can fill its room but never write past
                        // it, for instance into the next block's share.
                        if (r >= room) return too_many(arg, room, "R");
                        k1o[r] = k1, k2o[r] = k2;
                        for (index s = 0; s < S; s++) rv[r * S + s] = 0;
                    }
                    return status{};
                },
                [&](index r, index q) {
                    if constexpr (values) {
                        const double* bv = b.vals.p + (q - 1) * S;
                        for (index s = 0; s < S; s++) rv[r * S + s] += tv[t * S + s] * bv[s];
                    }
                });
            if (!st) return st;
        }
        *got = nr;
        return {};
    }
};

// The largest candidates of rows first..last-1 of a block.
void block_caps(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c, const row_block& k,
                u64* ct, u64* cr)
{
    *ct = 0, *cr = 0;
    // The largest row is what counts, not the sum, because the tables and T's list are reused for
    // each row of the block.
    for (index i = k.first; i < k.last; i++) {
        u64 t, r;
        row_candidates(a, b, c, i, &t, &r);
        *ct = t > *ct ? t : *ct;
        *cr = r > *cr ? r : *cr;
    }
    // A row cannot hold more distinct pairs than there are keys: with nj1 = 4 and nk2 = 10, a row
    // of 100 T candidates needs 40 places at most. Columns out of range are refused before they
    // take a slot, so the cap holds for bad input too.
    const u64 keys_t = mul_sat(static_cast<u64>(n.nj1), static_cast<u64>(n.nk2 > 0 ? n.nk2 : 0)),
              keys_r = mul_sat(static_cast<u64>(n.nk1 > 0 ? n.nk1 : 0), static_cast<u64>(n.nk2 > 0 ? n.nk2 : 0));
    if (*ct > keys_t) *ct = keys_t;
    if (*cr > keys_r) *cr = keys_r;
}

bool alloc_scratch(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                   const row_block& k, walk_scratch& w, bool values)
{
    u64 ct, cr;
    block_caps(n, a, b, c, k, &ct, &cr);
    const index S = values ? a.states : 0;
    // Has to precede the cast to index, since a saturated count would not fit it.
    if (ct >= static_cast<u64>(size_limit) || cr >= static_cast<u64>(size_limit)) return false;
    const index nt = static_cast<index>(ct);
    return w.t.alloc(ct) && w.r.alloc(cr) && w.t_list.alloc({2, nt}) && (!values || w.t_vals.alloc({S, nt}));
}

// The blocks of a walk, split by the rows' candidates.
row_split split_walk(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                     const run_opts& opts)
{
    return split_by_cost(n.nrows, opts, kron_threads_from, [&](u64* cum, int) {
        for (index i = 1; i <= n.nrows; i++) {
            u64 t, r;
            row_candidates(a, b, c, i, &t, &r);
            // A row costs its T candidates plus its R candidates, as a running sum: costs 15, 0
            // and 30 raise cum by 15, 0 and 30 in turn.
            cum[i] = add_sat(cum[i - 1], add_sat(t, r));
        }
    });
}

// R's rows in one walk on room, the plan's shares: block k writes its rows from entry
// offset[k]+1 on (room.colidx's two columns plan.bound apart), each row's start into
// room.rowptr; *got says where every block lies.
status walk_room(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c, const product_out& room,
                 const walk_plan& plan, walk_shares* got, const run_opts& opts)
{
    row_blocks<walk_scratch> blocks(plan.split);
    if (!blocks.alloc([&](const row_block& k, walk_scratch& w) { return alloc_scratch(n, a, b, c, k, w, true); }))
        return out_of_memory();
    const index whole[2] = {0, plan.bound};  // the call as one block, when a block's scratch failed
    // The offsets must match the blocks that really run. If they were cut down to one, the plan's
    // shares no longer apply and that block gets the whole room, 0 to plan.bound.
    const index* offset = blocks.count() == plan.split.nb ? plan.offset : whole;
    const index S = a.states, ld = plan.bound;
    const kron_walk walk{n, a, b, c, S};
    index count[max_workers] = {};
    const status st = blocks.run([&](const row_block& k, walk_scratch& w) -> status {
        stop_check stop(opts, k.on_caller());
        index pos = offset[k.k];
        for (index i = k.first; i < k.last; i++) {
            // Starts are positions in the room, gaps included: with offsets 0, 10, 30 and 7
            // entries written by block 0, block 1's first row starts at 11, not 8.
            room.rowptr.p[i - 1] = pos + 1;
            index len = 0;
            // The room left shrinks with each row, up to the start of the next block's share, so
            // blocks on different threads never write the same entries.
            if (status s = walk.row<true>(w, i, room.colidx.p + pos, room.colidx.p + ld + pos, room.colidx.arg,
                                          room.vals.p + pos * S, offset[k.k + 1] - pos, &len, stop);
                !s)
                return s;
            pos += len;
        }
        count[k.k] = pos - offset[k.k];
        return {};
    });
    if (!st) return st;
    *got = {};
    got->split.nb = blocks.count();
    for (int k = 0; k < blocks.count(); k++) {
        got->split.bounds[k] = blocks.block(k).first;
        got->split.bounds[k + 1] = blocks.block(k).last;
        got->at[k] = offset[k], got->count[k] = count[k];
        got->nnz += count[k];
    }
    const index rows = n.nrows > 0 ? n.nrows : 0;
    // The closing pointer belongs to no block's row and is set from the total count, while the
    // starts before it may still include gaps.
    room.rowptr.p[rows] = got->nnz + 1;
    return {};
}

// bond2_product's walks for the product family's driver, once bond2_product_check passed.
struct bond2_walks final : product_walks {
    const pair_sizes& n;
    const tensor_in &a, &b, &c;
    const run_opts& opts;

    bond2_walks(const pair_sizes& sizes, const tensor_in& ta, const tensor_in& tb, const tensor_in& tc, const run_opts& o)
        : n(sizes), a(ta), b(tb), c(tc), opts(o)
    {
        states = a.states;
    }
    status plan(walk_plan* plan) const override
    {
        const u64 keys = mul_sat(static_cast<u64>(std::max<index>(n.nk1, 0)), static_cast<u64>(std::max<index>(n.nk2, 0)));
        return plan_rows(
            n.nrows, states, opts, kron_threads_from,
            [&](index i) {
                // Two estimates per row go to the plan: this one bounds R's entries, by candidates
                // or by the nk1*nk2 possible pairs, whichever is less; the next gives T's
                // candidates.
                u64 t, r;
                row_candidates(a, b, c, i, &t, &r);
                return std::min(r, keys);
            },
            [&](index i) {
                u64 t, r;
                row_candidates(a, b, c, i, &t, &r);
                return t;
            },
            plan);
    }
    status walk(const product_out& room, const walk_plan& plan, walk_shares* got, index* nnz) const override
    {
        walk_shares shares;
        if (status s = walk_room(n, a, b, c, room, plan, &shares, opts); !s) return s;
        *nnz = shares.nnz;
        // A caller that asks for the shares gets them with the gaps left in; otherwise the blocks
        // are packed together in the room, whose second index column starts plan.bound entries
        // after the first.
        if (got) {
            *got = shares;
            return {};
        }
        shares.cols = 2, shares.ld = plan.bound;
        pack_in_room(shares, states, room);
        return {};
    }
    status count(index_out rowptr) const override { return bond2_product_rowptr(n, a, b, c, rowptr, opts); }
    status fill(const product_out& r) const override
    {
        return bond2_product_fill(n, a, b, c, {r.rowptr.p, r.rowptr.n, r.rowptr.arg}, r.colidx, r.vals, opts);
    }
};

}  // namespace

status run_bond2_product(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                         product_maker& out, const run_opts& opts)
{
    if (status s = bond2_product_check(n, a, b, c); !s) return s;  // before any output exists
    return run_walks(bond2_walks(n, a, b, c, opts), (n.nrows > 0 ? n.nrows : 0) + 1, out, opts);
}

status bond2_product_check(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c)
{
    if (a.states < 1 || a.states != b.states || a.states != c.states) return states_differ();
    if (status s = check_rows_with_values(n.nrows, a); !s) return s;
    // Only A's first nrows+1 pointers are used, so only these must be in order; later ones may
    // hold anything. B and C are tested whole, as j1 and j2 can select any of their rows.
    const index rows_a = n.nrows >= 0 && n.nrows < a.rowptr.n ? n.nrows + 1 : a.rowptr.n;
    if (status s = check_order({a.rowptr.p, rows_a, a.rowptr.arg}); !s) return s;
    if (status s = check_order(b.rowptr); !s) return s;
    if (status s = check_order(c.rowptr); !s) return s;
    const index e = a.nnz;
    if (e > 0 && a.k() < 2) return short_array(a.colidx.arg, a.k(), 2, "columns", "j1 and j2");
    for (index i = 1; i <= n.nrows; i++) {
        // a_colidx holds e entries of two indices: its 2e elements are no entries (found by the fuzz run)
        if (a.rowptr.p[i] > a.rowptr.p[i - 1] && a.rowptr.p[i] - 1 > e)
            return bad_range(a.rowptr.arg, i, a.rowptr.p[i - 1], a.rowptr.p[i] - 1, a.colidx.arg, e);
        for (index p = a.rowptr.p[i - 1]; p < a.rowptr.p[i]; p++) {
            const index j1 = a.colidx.p[p - 1], j2 = a.colidx.p[e + p - 1];
            // j1 has two limits, the declared extent nj1 and the rows B really has; passing one
            // does not imply the other. Both come before check_row, which uses j1 to index B's
            // pointers.
            if (!in_range(j1, n.nj1)) return bad_value(a.colidx.arg, p, j1, 1, n.nj1, "within nj1");
            if (!in_range(j1, b.rows())) return bad_value(a.colidx.arg, p, j1, 1, b.rows(), "a row of B");
            if (!in_range(j2, c.rows())) return bad_value(a.colidx.arg, e + p, j2, 1, c.rows(), "a row of C");
            if (status s = check_row(c, j2); !s) return s;
            if (status s = check_row(b, j1); !s) return s;
        }
    }
    return {};
}

status bond2_product_rowptr(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                            index_out rowptr_r, const run_opts& opts)
{
    if (status s = bond2_product_check(n, a, b, c); !s) return s;
    if (static_cast<u64>(rowptr_r.n) < rows_plus_one(n.nrows))
        return short_array(rowptr_r.arg, rowptr_r.n, rows_plus_one(n.nrows), "elements", "nrows+1");
    row_blocks<walk_scratch> blocks(split_walk(n, a, b, c, opts));
    if (!blocks.alloc([&](const row_block& k, walk_scratch& w) { return alloc_scratch(n, a, b, c, k, w, false); }))
        return out_of_memory();
    const kron_walk walk{n, a, b, c, a.states};
    status st = blocks.run([&](const row_block& k, walk_scratch& w) -> status {
        stop_check stop(opts, k.on_caller());
        for (index i = k.first; i < k.last; i++) {
            index got = 0;
            if (status s = walk.row<false>(w, i, nullptr, nullptr, rowptr_r.arg, nullptr, 0, &got, stop); !s) return s;
            // Row i's count goes to p[i], its own element, so blocks need no locking. The counts
            // become pointers only after all blocks are done.
            rowptr_r.p[i] = got;
        }
        return {};
    });
    if (!st) return st;
    rowptr_r.p[0] = 1;
    for (index i = 1; i <= n.nrows; i++) {
        // Written as a subtraction so that the test itself cannot overflow. Row counts 2, 0, 3
        // turn into the pointers 1, 3, 3, 6.
        if (rowptr_r.p[i] > size_limit - rowptr_r.p[i - 1]) return out_of_memory();
        rowptr_r.p[i] += rowptr_r.p[i - 1];
    }
    return {};
}

status bond2_product_fill(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                          index_in rowptr_r, index_out colidx_r, value_out vals_r, const run_opts& opts)
{
    if (status s = bond2_product_check(n, a, b, c); !s) return s;
    if (static_cast<u64>(rowptr_r.n) < rows_plus_one(n.nrows))
        return short_array(rowptr_r.arg, rowptr_r.n, rows_plus_one(n.nrows), "elements", "nrows+1");
    const index S = a.states, nnz = colidx_r.n / 2;
    if (vals_r.n / S < nnz) return too_many(vals_r.arg, vals_r.n / S, "R");
    row_blocks<walk_scratch> blocks(split_walk(n, a, b, c, opts));
    if (!blocks.alloc([&](const row_block& k, walk_scratch& w) { return alloc_scratch(n, a, b, c, k, w, true); }))
        return out_of_memory();
    const kron_walk walk{n, a, b, c, S};
    return blocks.run([&](const row_block& k, walk_scratch& w) -> status {
        stop_check stop(opts, k.on_caller());
        for (index i = k.first; i < k.last; i++) {
            // The pointers come from the caller and are tested row by row: 4 and 9 give at = 3 and
            // room = 5. A negative start, a decreasing pair or an end beyond nnz is refused before
            // the row is written.
            const index at = rowptr_r.p[i - 1] - 1, room = rowptr_r.p[i] - 1 - at;
            if (at < 0 || room < 0 || at + room > nnz) return too_many(colidx_r.arg, nnz, "R");
            index got = 0;
            if (status s = walk.row<true>(w, i, colidx_r.p + at, colidx_r.p + nnz + at, colidx_r.arg, vals_r.p + at * S, room,
                                          &got, stop);
                !s)
                return s;
            // More than room was already refused inside the row; this catches fewer, which would
            // leave entries of the row unwritten.
            if (got != room) return too_many(colidx_r.arg, nnz, "R");
        }
        return {};
    });
}

}  // namespace spk
