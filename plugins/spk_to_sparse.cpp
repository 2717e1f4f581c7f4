// spk_to_sparse: A = spk_to_sparse(rowptr, colidx[, vals[, sz]])
// The host's sparse matrices, one a state, of a compressed-row tensor with one index column.
#include <algorithm>

#include "core/convert.h"
#include "gateway/plugin.h"

PLUGIN(spk_to_sparse)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_sz };
    spk::scratch rowptr_s, colidx_s;  // index data of other classes, as whole numbers
    const spk::index_in rowptr = g.whole_indices(in_rowptr, rowptr_s), colidx = g.whole_indices(in_colidx, colidx_s);
    spk::value_in vals;
    spk::index S = 0;  // no states: the pattern
    if (g.nargs() >= in_vals && !g.failed() && g.rows(in_vals) > 0) {
        vals = g.double_array(in_vals);
        S = g.rows(in_vals);
    }
    if (g.failed()) return;
    const spk::index R = std::max<spk::index>(rowptr.n - 1, 0);
    spk::index K = 0;  // columns: the size given, or the largest index
    if (g.nargs() < in_sz || g.numel(in_sz) == 0) {
        for (spk::index e = 0; e < colidx.n; e++) K = std::max(K, colidx.p[e]);
    } else {
        spk::scratch sz_s;
        const spk::index_in sz = g.whole_indices(in_sz, sz_s);
        if (g.failed()) return;
        if (sz.n > 2) return g.refuse(in_sz, "must be [R K] or K, not %lld numbers", static_cast<long long>(sz.n));
        if (sz.n == 2 && sz.p[0] != R)
            return g.refuse(in_sz, "size [%lld %lld] does not fit a rowptr of %lld elements",
                            static_cast<long long>(sz.p[0]), static_cast<long long>(sz.p[1]),
                            static_cast<long long>(rowptr.n));
        K = sz.p[sz.n - 1];
        if (K < 0) return g.refuse(in_sz, "%lld is not a number of columns", static_cast<long long>(K));
    }
    const spk::tensor_in t{rowptr, colidx, colidx.n, vals, S};
    spk::index entries = 0;
    spk::reach_plan plan;  // t checked once
    const spk::status reached = spk::reached_entries(t, K, &entries, g.opts(), &plan);
    const bool outside = reached.code == spk::status::bad_input && reached.why.kind == spk::fault::bad_range;
    if (outside && reached.why.other == in_vals)
        return g.refuse(in_vals, "the row pointers reach entries %lld..%lld, outside the %lld columns given",
                        static_cast<long long>(reached.why.lo), static_cast<long long>(reached.why.hi),
                        static_cast<long long>(reached.why.value));
    if (outside)
        return g.refuse(in_rowptr, "the row pointers reach entries %lld..%lld, outside the %lld entries given",
                        static_cast<long long>(reached.why.lo), static_cast<long long>(reached.why.hi),
                        static_cast<long long>(reached.why.value));
    if (reached.code == spk::status::bad_input && reached.why.kind == spk::fault::bad_value)
        return g.refuse(in_colidx, "column index %lld is not a column (1..%lld)",
                        static_cast<long long>(reached.why.value), static_cast<long long>(K));
    g.run(reached);
    if (g.failed()) return;
    const spk::index outs = std::max<spk::index>(S, 1);
    // each its column pointers and at least one entry, as the host makes them
    const spk::index ptrs = std::clamp<spk::index>(K, 0, spk::size_limit) + 1;
    if (!g.outputs_fit(outs, ptrs + 2 * std::max<spk::index>(entries, 1))) return;
    gw::buffer<spk::csc_out> c(outs);
    if (!c) return g.out_of_memory();
    if (S > 1) g.cell_output(1, S);
    const auto out = [&](spk::index s) {
        return gw::output{.k = 1, .rows = R, .cols = K, .sized_by = in_rowptr, .cell = S > 1 ? s : -1};
    };
    for (spk::index s = 0; s < outs; s++) c[s] = g.sparse_output(out(s), entries);
    if (g.failed()) return;
    g.run(spk::columns_of_rows(t, K, c.p, g.opts(), &plan));
    // sized by the entries reached: the room repeats and zero sums left is given back
    for (spk::index s = 0; s < outs && !g.failed(); s++)
        if (c[s].colptr[K] < entries) g.fit_sparse(out(s), c[s].colptr[K]);
}
