// spk_check_layout: nnz = spk_check_layout(rowptr, colidx, vals, extents, sorted, nrows)
// A compressed-row layout checked in full; its first fault raised as spk:check:invalidLayout.
#include "core/check.h"
#include "gateway/plugin.h"

PLUGIN(spk_check_layout)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_extents, in_sorted, in_nrows };
    const int n = g.nargs();
    // The rules first: a refusal of them is the caller's error, not the layout's.
    spk::layout_rules r;
    spk::scratch ext_s;  // extents of another class than int64, as whole numbers
    if (n >= in_extents && g.numel(in_extents) > 0) r.extents = g.whole_indices(in_extents, ext_s);
    if (n >= in_sorted && g.numel(in_sorted) > 0) r.sorted = g.scalar(in_sorted) != 0;
    if (n >= in_nrows && g.numel(in_nrows) > 0) r.nrows = g.whole_size(in_nrows);
    if (!g.failed() && r.extents.n > 0 && r.extents.n != g.cols(in_colidx))
        return g.refuse(in_extents, "has %lld elements, needs %lld (one per index column of colidx).",
                        static_cast<long long>(r.extents.n), static_cast<long long>(g.cols(in_colidx)));
    if (g.failed()) return;
    // vals left out, or [] (0-by-0): no values to check.
    const bool has_vals = n >= in_vals && (g.rows(in_vals) > 0 || g.cols(in_vals) > 0);
    const spk::tensor_in t = g.tensor(in_rowptr, in_colidx, has_vals ? in_vals : 0);
    if (!g.failed()) {
        r.k = g.cols(in_colidx);
        r.vals_cols = has_vals ? g.cols(in_vals) : -1;
        g.run(spk::check_layout(t, r, g.opts()));
    }
    g.as_layout_fault("spk:check:invalidLayout");
    if (g.failed()) return;
    const spk::index_out nnz = g.index_output({.k = 1, .rows = 1, .sized_by = in_colidx, .whole = true});
    if (!g.failed() && nnz.p) nnz.p[0] = t.nnz;
}
