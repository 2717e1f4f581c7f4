// spk_sortrows: [rowptr, colidx, vals] = spk_sortrows(rowptr, colidx[, vals])
// Every row's entries sorted by their index columns (as tuples), the states carried along.
#include "core/convert.h"
#include "gateway/plugin.h"

PLUGIN(spk_sortrows)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals };
    const bool has_vals = g.nargs() >= in_vals;
    for (int k = in_rowptr; k <= (has_vals ? in_vals : in_colidx); k++)
        if (g.rows(k) < 0 || g.cols(k) < 0) return g.refuse(k, "has more rows or columns than an index can count.");
    const spk::tensor_in t = g.tensor(in_rowptr, in_colidx, has_vals ? in_vals : 0);
    if (!g.failed()) g.run(spk::check_order(t.rowptr));  // rows laid over each other
    if (g.failed()) return;
    // The outputs take the inputs' shapes (rowptr as a column) and are written whole.
    spk::tensor_out out;
    out.rowptr = g.index_output(
        {.k = 1, .rows = g.numel(in_rowptr), .class_of = in_rowptr, .sized_by = in_rowptr, .whole = true});
    out.colidx = g.index_output(
        {.k = 2, .rows = t.nnz, .cols = g.cols(in_colidx), .class_of = in_colidx, .sized_by = in_colidx, .whole = true});
    out.nnz = t.nnz;
    out.vals = has_vals ? g.double_output({.k = 3, .rows = t.states, .cols = g.cols(in_vals), .sized_by = in_vals, .whole = true})
                        : g.double_output({.k = 3, .rows = 0, .cols = t.nnz});
    out.states = t.states;
    if (g.failed()) return;
    g.run(spk::sort_rows(t, out, g.unsigned_input(in_colidx), g.opts()));
}
