// spk_regroup: [rowptr, colidx, vals, rows] = spk_regroup(rowptr, colidx, vals, extents, to_rows, occupied, rows)
// A compressed-row tensor with its modes moved between the row and the index columns.
#include "core/regroup.h"
#include "gateway/plugin.h"

PLUGIN(spk_regroup)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_extents, in_to_rows, in_occupied, in_rows };
    spk::scratch ext_s, to_s, rows_s;  // extents, modes and rows of another class than int64, as whole numbers
    const int n = g.nargs();
    bool occupied = false;  // C on the rows that hold an entry alone
    if (n >= in_occupied && g.numel(in_occupied) > 0) {
        const double x = g.scalar(in_occupied);
        if (!g.failed() && (g.numel(in_occupied) != 1 || (x != 0 && x != 1)))
            return g.refuse(in_occupied, "must be true or false (a logical or numeric scalar, 1 or 0).");
        occupied = x == 1;
    }
    const bool has_vals = g.rows(in_vals) > 0 || g.cols(in_vals) > 0;  // []: the pattern alone
    const spk::tensor_in a = g.tensor(in_rowptr, in_colidx, has_vals ? in_vals : 0);
    spk::regroup_plan plan;
    plan.extents = g.whole_indices(in_extents, ext_s);
    plan.to_rows = g.whole_indices(in_to_rows, to_s);
    if (n >= in_rows && (g.rows(in_rows) > 0 || g.cols(in_rows) > 0)) {  // []: every row
        plan.rows_given = true;
        plan.rows_a = g.whole_indices(in_rows, rows_s);
    }
    if (g.failed()) return;
    const spk::index k = g.cols(in_colidx);
    plan.p = plan.extents.n - k;
    spk::index rows = 0, cols = 0;
    g.run(spk::regroup_check(a, k, plan, &rows, &cols));
    if (g.failed()) return;
    spk::regroup_rows occ;
    if (occupied) {
        g.run(spk::regroup_occupied(a, k, plan, &occ, g.opts()));
        if (g.failed()) return;
        rows = occ.rows;
    }
    spk::tensor_out c;
    c.rowptr = g.index_output({.k = 1, .rows = rows + 1, .class_of = in_rowptr, .sized_by = in_to_rows, .whole = true});
    c.colidx = g.index_output(
        {.k = 2, .rows = a.nnz, .cols = cols, .class_of = in_colidx, .sized_by = in_colidx, .whole = true});
    c.nnz = a.nnz;
    c.vals = g.double_output({.k = 3, .rows = a.states, .cols = a.nnz, .sized_by = in_vals, .whole = true});
    c.states = a.states;
    spk::index_out labels;  // the full row of each row of C
    if (occupied || g.nargouts() >= 4)
        labels = g.index_output({.k = 4, .rows = rows, .sized_by = in_to_rows, .whole = true});
    if (g.failed()) return;
    if (occupied)
        g.run(spk::regroup(a, k, plan, occ, c, labels, g.opts()));
    else
        g.run(spk::regroup(a, k, plan, c, g.opts(), labels));
}
