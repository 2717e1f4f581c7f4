// spk_regroup: [rowptr, colidx, vals] = spk_regroup(rowptr, colidx, vals, extents, to_rows)
// A compressed-row tensor with its modes moved between the row and the index columns.
#include "core/regroup.h"
#include "gateway/plugin.h"

PLUGIN(spk_regroup)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_extents, in_to_rows };
    spk::scratch ext_s, rows_s;  // extents and modes of another class than int64, as whole numbers
    const bool has_vals = g.rows(in_vals) > 0 || g.cols(in_vals) > 0;  // []: the pattern alone
    const spk::tensor_in a = g.tensor(in_rowptr, in_colidx, has_vals ? in_vals : 0);
    spk::regroup_plan plan;
    plan.extents = g.whole_indices(in_extents, ext_s);
    plan.to_rows = g.whole_indices(in_to_rows, rows_s);
    if (g.failed()) return;
    const spk::index k = g.cols(in_colidx);
    plan.p = plan.extents.n - k;
    spk::index rows = 0, cols = 0;
    g.run(spk::regroup_check(a, k, plan, &rows, &cols));
    if (g.failed()) return;
    spk::tensor_out c;
    c.rowptr = g.index_output({.k = 1, .rows = rows + 1, .class_of = in_rowptr, .sized_by = in_to_rows, .whole = true});
    c.colidx = g.index_output(
        {.k = 2, .rows = a.nnz, .cols = cols, .class_of = in_colidx, .sized_by = in_colidx, .whole = true});
    c.nnz = a.nnz;
    c.vals = g.double_output({.k = 3, .rows = a.states, .cols = a.nnz, .sized_by = in_vals, .whole = true});
    c.states = a.states;
    if (g.failed()) return;
    g.run(spk::regroup(a, k, plan, c, g.opts()));
}
