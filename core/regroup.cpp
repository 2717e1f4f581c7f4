// regroup.cpp: modes moved between the row and the index columns, by a stable counting sort
// over C's rows, or over the occupied rows alone by a stable radix sort of the entries' rows.
#include "regroup.h"

#include <cstring>

#include "blocks.h"
#include "check.h"

namespace spk {
namespace {

// Each entry gets a key, its 0-based row in C; the keys become a permutation, and the entries are
// copied through it. One way counts over all of C's rows in a single call, the other sorts the
// keys first and leaves the copy to a second call that takes the stored permutation. Plan and
// tensor are checked before either, because the key and copy loops index without tests of their
// own. This bound sizes the stack arrays for mode values and maps, so regroup_check has to pass
// before map_of or a pass over the entries runs.
constexpr index max_modes = 32;

// Mode values of one entry: modes 1..p from its row i, modes p+1.. from its index columns.
struct modes {
    const index* ext;  // ext[p+k]
    index p, k, nnz;
    const index* colidx;
    const index* rows_a;  // rows_a[R]: the full row each row of A is; null: row i itself
    // v[0..p-1]: the row modes of row i (1-based values)
    void of_row(index i, index* v) const
    {
        index r = (rows_a ? rows_a[i - 1] : i) - 1;
        for (index t = 0; t < p; t++) {
            // Peels the row number apart with mode 1 fastest. With extents 3 and 4, row 8 gives r
            // = 7, so v[0] = 7 % 3 + 1 = 2, then r = 2 and v[1] = 3; back again, 2 + 3*(3-1) = 8.
            // An extent of 0 never divides here: the full row space is then empty and
            // regroup_check lets no row through.
            v[t] = r % ext[t] + 1;
            r /= ext[t];
        }
    }
    // m is 0-based here, unlike the modes named in the plan. Index columns lie one after another,
    // nnz apart, so e selects the entry within a column.
    index at(const index* rowv, index m, index e) const { return m < p ? rowv[m] : colidx[(m - p) * nnz + e]; }
};

// Where C's row and index columns come from: modes to_row[q] with their strides, to_col[cols].
struct regroup_map {
    index q = 0, cols = 0;
    index to_row[max_modes], stride[max_modes], to_col[max_modes];
};

// Needs a plan that passed regroup_check: the strides are multiplied without an overflow test.
// With extents 3, 4, 5 and to_rows 3, 1 the strides are 1 and 5, and to_col holds mode 1
// (0-based), the second one.
regroup_map map_of(const regroup_plan& g, index k)
{
    regroup_map mp;
    const index* ext = g.extents.p;
    mp.q = g.to_rows.n;
    for (index t = 0, s = 1; t < mp.q; t++) {
        mp.to_row[t] = g.to_rows.p[t] - 1;
        mp.stride[t] = s;
        s *= ext[mp.to_row[t]];
    }
    // Walking the modes upwards is what puts C's index columns in increasing mode order.
    for (index m = 0; m < g.p + k; m++) {
        bool in_row = false;
        for (index u = 0; u < mp.q; u++) in_row = in_row || mp.to_row[u] == m;
        if (!in_row) mp.to_col[mp.cols++] = m;
    }
    return mp;
}

// The plan, then A in full: what both ways check before they read an entry.
status check_all(const tensor_in& a, index k, const regroup_plan& g, index* rows, const run_opts& opts)
{
    index cols = 0;
    // The plan goes first because the layout rules below point into extents at offset p for k
    // values, which is only within the array once the counts agree.
    if (status st = regroup_check(a, k, g, rows, &cols); !st) return st;
    const index nnz = a.nnz, S = a.states;
    layout_rules rules{k, -1, {g.extents.p + g.p, k, g.extents.arg}, a.rows(), false};
    if (status st = check_layout(a, rules, opts); !st) return st;
    if (S > 0 && a.vals.n / S != nnz)
        return refuse({.kind = fault::not_count, .input = a.vals.arg, .value = a.vals.n / S,
                       .need = static_cast<std::uint64_t>(nnz), .what = "one per entry", .unit = "columns"});
    return {};
}

row_blocks<no_scratch> blocks_of(const tensor_in& a, const run_opts& opts)
{
    const index* ap = a.rowptr.p;
    // Rows are divided by the running count of their entries, so a few long rows do not all land
    // on one thread's share.
    return row_blocks<no_scratch>(split_by_cost(a.rows(), opts, threads_pay_from, [&](std::uint64_t* cum, int) {
        running_lengths(ap, a.rows(), cum);
    }));
}

// Pass 1: key[e], the full row of C of every entry (0-based).
status find_keys(const tensor_in& a, const modes& md, const regroup_map& mp, row_blocks<no_scratch>& blocks,
                 index* key, const run_opts& opts)
{
    const index* ap = a.rowptr.p;
    return blocks.run([&](const row_block& b, no_scratch&) -> status {
        stop_check flag(opts, b.on_caller());
        index rowv[max_modes];
        for (index i = b.first; i < b.last; i++) {
            // The extra 1 charges for the row itself, so a long stretch of empty rows still gets
            // round to asking the stop flag.
            if (flag.spend(1 + ap[i] - ap[i - 1])) return interrupted();
            md.of_row(i, rowv);
            for (index e = ap[i - 1] - 1; e < ap[i] - 1; e++) {
                index r = 0;
                // A mixed-radix number over the chosen modes. Each value lies in 1..extent after
                // the checks, so the key stays in 0..rows-1 and can index the counts directly.
                // With no modes in to_rows the sum is empty and every entry gets key 0, the single
                // row of C.
                for (index t = 0; t < mp.q; t++) r += (md.at(rowv, mp.to_row[t], e) - 1) * mp.stride[t];
                key[e] = r;
            }
        }
        return {};
    });
}

// Pass 2: columns and states of every entry e to its place place[e] in C.
status move_entries(const tensor_in& a, const modes& md, const regroup_map& mp, row_blocks<no_scratch>& blocks,
                    const index* place, const tensor_out& c, const run_opts& opts)
{
    const index* ap = a.rowptr.p;
    const index nnz = a.nnz, S = a.states, cols = mp.cols;
    // Threads write to C without locks: place is a permutation of 0..nnz-1, so no two entries
    // share a destination even when their rows of A lie in different blocks.
    return blocks.run([&](const row_block& b, no_scratch&) -> status {
        stop_check f(opts, b.on_caller());
        index rowv[max_modes];
        for (index i = b.first; i < b.last; i++) {
            // The cost counts the columns and states copied per entry, so wide entries bring the
            // next poll sooner.
            if (f.spend(1 + (ap[i] - ap[i - 1]) * (cols + S))) return interrupted();
            md.of_row(i, rowv);
            for (index e = ap[i - 1] - 1; e < ap[i] - 1; e++) {
                const index d = place[e];
                for (index t = 0; t < cols; t++) c.colidx.p[t * nnz + d] = md.at(rowv, mp.to_col[t], e);
                if (S > 0)
                    std::memcpy(c.vals.p + d * S, a.vals.p + e * S, static_cast<std::size_t>(S) * sizeof(double));
            }
        }
        return {};
    });
}

// The entries 0..n-1 stably in order of their keys (0 <= key < range), by least-significant-digit
// passes of at most 12 bits: key[0] holds the keys on entry; on return key[*w] holds them sorted
// and ord[*w] the entries in that order. key[1], ord[0], ord[1]: room of n each.
status sort_by_key(index* const key[2], index* const ord[2], index n, index range, int* w, stop_check& flag)
{
    int bits = 0;
    while (bits < 62 && (index{1} << bits) < range) bits++;
    // Rounds up twice: the passes needed at 12 bits each, then the bits shared evenly among them.
    // A range of 1000000 needs 20 bits, so 2 passes of 10 rather than 12 and 8. A range of 0 or 1
    // needs no pass, and the identity order below is already the answer.
    const int passes = (bits + 11) / 12, width = passes == 0 ? 0 : (bits + passes - 1) / passes;
    const index mask = (index{1} << width) - 1;
    // The slot beyond the 4096 digit values is there because counts are stored one place up.
    index count[(1 << 12) + 1];
    for (index e = 0; e < n; e++) {
        // The mask picks out one e in poll_every, which relies on poll_every being a power of two.
        if ((e & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        ord[0][e] = e;
    }
    int from = 0;
    // Each pass reads one half of the buffers and writes the other, then they swap roles. The
    // result therefore ends in half 0 after an even number of passes and in half 1 after an odd
    // number, which is why the caller is told through w.
    for (int s = 0; s < passes; s++, from ^= 1) {
        const int shift = s * width;
        const index *k = key[from], *o = ord[from];
        index *k2 = key[from ^ 1], *o2 = ord[from ^ 1];
        std::memset(count, 0, sizeof count);
        // Counting at digit + 1 makes the running sum give each digit's first place. Digits 2, 0,
        // 2 leave count[0] = 0 and count[2] = 1, so the 0 goes to place 0 and the two 2s to places
        // 1 and 2.
        for (index e = 0; e < n; e++) count[((k[e] >> shift) & mask) + 1]++;
        for (index d = 0; d < mask + 1; d++) count[d + 1] += count[d];
        for (index e = 0; e < n; e++) {
            if ((e & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
            // Going up in e while the place advances keeps equal digits in their earlier order.
            // Later passes depend on that to preserve the work of the lower digits, and so does
            // the order of entries within a row of C.
            const index d = count[(k[e] >> shift) & mask]++;
            o2[d] = o[e];
            k2[d] = k[e];
        }
    }
    *w = from;
    return {};
}

}  // namespace

status regroup_check(const tensor_in& a, index k, const regroup_plan& g, index* rows, index* cols)
{
    const index nm = g.extents.n, p = g.p;
    if (p < 1 || k < 0 || nm != p + k || nm > max_modes)
        return refuse({.kind = fault::not_count, .input = g.extents.arg, .value = nm,
                       .need = static_cast<std::uint64_t>(k + (p < 1 ? 1 : p)),
                       .what = "the row's modes, then one a column of colidx, 32 at most", .unit = "elements"});
    index R = 1;
    for (index t = 0; t < nm; t++)
        if (g.extents.p[t] < 0) return bad_value(g.extents.arg, t + 1, g.extents.p[t], 0, size_limit - 1, "an extent");
    // A product too large is held at size_limit instead of refused: with rows_a given, R only
    // bounds the listed rows. A later extent of 0 still brings it down to 0.
    for (index t = 0; t < p; t++)
        if (mul_overflow(R, g.extents.p[t], &R) || R >= size_limit) R = size_limit;
    if (g.rows_given) {
        if (g.rows_a.n != a.rows())
            return refuse({.kind = fault::not_count, .input = g.rows_a.arg, .value = g.rows_a.n,
                           .need = static_cast<std::uint64_t>(a.rows() < 0 ? 0 : a.rows()),
                           .what = "one per row of rowptr", .unit = "elements"});
        for (index i = 0; i < g.rows_a.n; i++)
            if (!in_range(g.rows_a.p[i], R))
                return bad_value(g.rows_a.arg, i + 1, g.rows_a.p[i], 1, R, "a row of the full row space");
    } else if (R != a.rows()) {
        // Without rows_a, row i of A is row i of the full space, so the counts must match exactly.
        return refuse({.kind = fault::not_count, .input = a.rowptr.arg, .value = a.rowptr.n,
                       .need = rows_plus_one(R), .what = "the product of the row's extents, plus 1", .unit = "elements"});
    }
    bool used[max_modes] = {};
    index q = g.to_rows.n, n = 1;
    if (q > nm) return short_array(g.extents.arg, nm, static_cast<std::uint64_t>(q), "elements", "a mode for each of to_rows");
    for (index t = 0; t < q; t++) {
        const index m = g.to_rows.p[t];
        // The range test comes first because it guards the index into used. A repeated mode is
        // refused, which also makes nm - q the right count of columns left over.
        if (!in_range(m, nm) || used[m - 1]) return bad_value(g.to_rows.arg, t + 1, m, 1, nm, "a mode not named before");
        used[m - 1] = true;
        if (mul_overflow(n, g.extents.p[m - 1], &n) || n >= size_limit) return out_of_memory();
    }
    *rows = n;
    *cols = nm - q;
    return {};
}

status regroup(const tensor_in& a, index k, const regroup_plan& g, const tensor_out& c, const run_opts& opts,
               index_out labels)
{
    index rows = 0;
    if (status st = check_all(a, k, g, &rows, opts); !st) return st;
    const index nnz = a.nnz;
    const regroup_map mp = map_of(g, k);
    scratch key_s, next_s;
    // next has one element for each row of C, occupied or not, so memory here grows with the
    // product of the chosen extents.
    if (!key_s.alloc({nnz}) || !next_s.alloc({rows})) return out_of_memory();
    index* key = key_s.data();  // key[nnz]: C's row of each entry of A (0-based), then its place
    const modes md{g.extents.p, g.p, k, nnz, a.colidx.p, g.rows_given ? g.rows_a.p : nullptr};
    row_blocks<no_scratch> blocks = blocks_of(a, opts);
    if (status st = find_keys(a, md, mp, blocks, key, opts); !st) return st;
    // C's row pointers, then each entry's place: a stable counting sort
    index* cp = c.rowptr.p;  // cp[rows+1]
    index* next = next_s.data();
    stop_check flag(opts, true);
    for (index e = 0; e < nnz; e++) {
        if ((e & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        next[key[e]]++;  // next[rows] zero-filled: the counts first
    }
    cp[0] = 1;
    for (index r = 0; r < rows; r++) {
        if ((r & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        const index len = next[r];
        // The count becomes the row's next free 0-based place, while cp stays 1-based. Counts 2,
        // 0, 1 give cp = 1, 3, 3, 4 and next = 0, 2, 2.
        next[r] = cp[r] - 1;
        cp[r + 1] = cp[r] + len;
        if (labels.p) labels.p[r] = r + 1;
    }
    for (index e = 0; e < nnz; e++) {
        if ((e & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        // The key is read before its slot is overwritten by the place, so one array serves both.
        // Ascending e keeps A's order within each row of C.
        key[e] = next[key[e]]++;
    }
    return move_entries(a, md, mp, blocks, key, c, opts);
}

status regroup_occupied(const tensor_in& a, index k, const regroup_plan& g, regroup_rows* r, const run_opts& opts)
{
    index rows = 0;
    if (status st = check_all(a, k, g, &rows, opts); !st) return st;
    const index nnz = a.nnz;
    const regroup_map mp = map_of(g, k);
    scratch key_s[2], ord_s[2];
    // All four buffers are sized by entries and none by rows, so a huge, nearly empty row space
    // costs no extra memory.
    if (!key_s[0].alloc({nnz}) || !key_s[1].alloc({nnz}) || !ord_s[0].alloc({nnz}) || !ord_s[1].alloc({nnz}))
        return out_of_memory();
    const modes md{g.extents.p, g.p, k, nnz, a.colidx.p, g.rows_given ? g.rows_a.p : nullptr};
    row_blocks<no_scratch> blocks = blocks_of(a, opts);
    if (status st = find_keys(a, md, mp, blocks, key_s[0].data(), opts); !st) return st;
    index* const key[2] = {key_s[0].data(), key_s[1].data()};
    index* const ord[2] = {ord_s[0].data(), ord_s[1].data()};
    stop_check flag(opts, true);
    int w = 0;
    if (status st = sort_by_key(key, ord, nnz, rows, &w, flag); !st) return st;
    const index *skey = key[w], *order = ord[w];
    index occupied = 0;
    // Equal keys are adjacent after the sort, so each change of key starts a row; d == 0 counts
    // the first and keeps skey[-1] from being read. No entries gives 0 rows.
    for (index d = 0; d < nnz; d++) occupied += d == 0 || skey[d] != skey[d - 1];
    // skey and order point into half w, which has to stay allocated until the loop below is done.
    key_s[w ^ 1].release();  // the sort's other halves, before the entries' places are had
    ord_s[w ^ 1].release();
    if (!r->place.alloc({nnz}) || !r->rowptr.alloc({occupied + 1}) || !r->label.alloc({occupied}))
        return out_of_memory();
    index *place = r->place.data(), *rp = r->rowptr.data(), *label = r->label.data();
    index row = -1;
    for (index d = 0; d < nnz; d++) {
        if ((d & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        // Sorted keys 4, 4, 9 give labels 5, 10 and row starts 1, 3; the closing pointer 4 is set
        // after the loop.
        if (d == 0 || skey[d] != skey[d - 1]) {
            label[++row] = skey[d] + 1;
            rp[row] = d + 1;
        }
        // order maps a place to its entry, and this stores the inverse, which lets the copy walk A
        // row by row.
        place[order[d]] = d;
    }
    rp[occupied] = nnz + 1;
    r->rows = occupied;
    return {};
}

status regroup(const tensor_in& a, index k, const regroup_plan& g, const regroup_rows& r, const tensor_out& c,
               index_out labels, const run_opts& opts)
{
    const index n = r.rows;
    // With no occupied rows labels is left untouched, and the row pointers are just the closing 1.
    if (n > 0) {
        std::memcpy(c.rowptr.p, r.rowptr.data(), static_cast<std::size_t>(n + 1) * sizeof(index));
        std::memcpy(labels.p, r.label.data(), static_cast<std::size_t>(n) * sizeof(index));
    } else {
        c.rowptr.p[0] = 1;
    }
    const modes md{g.extents.p, g.p, k, a.nnz, a.colidx.p, g.rows_given ? g.rows_a.p : nullptr};
    row_blocks<no_scratch> blocks = blocks_of(a, opts);
    // Nothing is checked again here: the places and the mode map are valid only for the same a, k
    // and g that step 1 accepted.
    return move_entries(a, md, map_of(g, k), blocks, r.place.data(), c, opts);
}

}  // namespace spk
