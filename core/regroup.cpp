// regroup.cpp: modes moved between the row and the index columns, by a stable counting sort.
#include "regroup.h"

#include <cstring>

#include "blocks.h"
#include "check.h"

namespace spk {
namespace {

constexpr index max_modes = 32;

// Mode values of one entry: modes 1..p from its row i, modes p+1.. from its index columns.
struct modes {
    const index* ext;  // ext[p+k]
    index p, k, nnz;
    const index* colidx;
    // v[0..p-1]: the row modes of row i (1-based values)
    void of_row(index i, index* v) const
    {
        index r = i - 1;
        for (index t = 0; t < p; t++) {
            v[t] = r % ext[t] + 1;
            r /= ext[t];
        }
    }
    index at(const index* rowv, index m, index e) const { return m < p ? rowv[m] : colidx[(m - p) * nnz + e]; }
};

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
    for (index t = 0; t < p; t++)
        if (mul_overflow(R, g.extents.p[t], &R) || R >= size_limit) R = size_limit;
    if (R != a.rows())
        return refuse({.kind = fault::not_count, .input = a.rowptr.arg, .value = a.rowptr.n,
                       .need = rows_plus_one(R), .what = "the product of the row's extents, plus 1", .unit = "elements"});
    bool used[max_modes] = {};
    index q = g.to_rows.n, n = 1;
    if (q > nm) return short_array(g.extents.arg, nm, static_cast<std::uint64_t>(q), "elements", "a mode for each of to_rows");
    for (index t = 0; t < q; t++) {
        const index m = g.to_rows.p[t];
        if (!in_range(m, nm) || used[m - 1]) return bad_value(g.to_rows.arg, t + 1, m, 1, nm, "a mode not named before");
        used[m - 1] = true;
        if (mul_overflow(n, g.extents.p[m - 1], &n) || n >= size_limit) return out_of_memory();
    }
    *rows = n;
    *cols = nm - q;
    return {};
}

status regroup(const tensor_in& a, index k, const regroup_plan& g, const tensor_out& c, const run_opts& opts)
{
    index rows = 0, cols = 0;
    if (status st = regroup_check(a, k, g, &rows, &cols); !st) return st;
    const index nnz = a.nnz, S = a.states, p = g.p, R = a.rows();
    layout_rules rules{k, -1, {g.extents.p + p, k, g.extents.arg}, R, false};
    if (status st = check_layout(a, rules, opts); !st) return st;
    if (S > 0 && a.vals.n / S != nnz)
        return refuse({.kind = fault::not_count, .input = a.vals.arg, .value = a.vals.n / S,
                       .need = static_cast<std::uint64_t>(nnz), .what = "one per entry", .unit = "columns"});
    const index* ext = g.extents.p;
    index to_row[max_modes], stride[max_modes], to_col[max_modes];
    const index q = g.to_rows.n;
    for (index t = 0, s = 1; t < q; t++) {
        to_row[t] = g.to_rows.p[t] - 1;
        stride[t] = s;
        s *= ext[to_row[t]];
    }
    for (index m = 0, t = 0; m < p + k; m++) {
        bool in_row = false;
        for (index u = 0; u < q; u++) in_row = in_row || to_row[u] == m;
        if (!in_row) to_col[t++] = m;
    }
    scratch key_s, next_s;
    if (!key_s.alloc({nnz}) || !next_s.alloc({rows})) return out_of_memory();
    index* key = key_s.data();  // key[nnz]: C's row of each entry of A (0-based), then its place
    const modes md{ext, p, k, nnz, a.colidx.p};
    const index* ap = a.rowptr.p;
    const row_split split = split_by_cost(R, opts, threads_pay_from, [&](std::uint64_t* cum, int) {
        running_lengths(ap, R, cum);
    });
    row_blocks<no_scratch> blocks(split);
    // pass 1: C's row of every entry
    status st = blocks.run([&](const row_block& b, no_scratch&) -> status {
        stop_check flag(opts, b.on_caller());
        index rowv[max_modes];
        for (index i = b.first; i < b.last; i++) {
            if (flag.spend(1 + ap[i] - ap[i - 1])) return interrupted();
            md.of_row(i, rowv);
            for (index e = ap[i - 1] - 1; e < ap[i] - 1; e++) {
                index r = 0;
                for (index t = 0; t < q; t++) r += (md.at(rowv, to_row[t], e) - 1) * stride[t];
                key[e] = r;
            }
        }
        return {};
    });
    if (!st) return st;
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
        next[r] = cp[r] - 1;
        cp[r + 1] = cp[r] + len;
    }
    for (index e = 0; e < nnz; e++) {
        if ((e & (poll_every - 1)) == 0 && flag.spend(poll_every)) return interrupted();
        key[e] = next[key[e]]++;
    }
    // pass 2: columns and states to their places
    return blocks.run([&](const row_block& b, no_scratch&) -> status {
        stop_check f(opts, b.on_caller());
        index rowv[max_modes];
        for (index i = b.first; i < b.last; i++) {
            if (f.spend(1 + (ap[i] - ap[i - 1]) * (cols + S))) return interrupted();
            md.of_row(i, rowv);
            for (index e = ap[i - 1] - 1; e < ap[i] - 1; e++) {
                const index d = key[e];
                for (index t = 0; t < cols; t++) c.colidx.p[t * nnz + d] = md.at(rowv, to_col[t], e);
                if (S > 0)
                    std::memcpy(c.vals.p + d * S, a.vals.p + e * S, static_cast<std::size_t>(S) * sizeof(double));
            }
        }
        return {};
    });
}

}  // namespace spk
