// reindex: [rowptrOut, colidxOut, valsOut] = reindex(rowptr, colidx, vals, nrows, order)
// Rows order(1..nrows) of a sparse tensor (a row permutation), in outputs of the inputs' shapes.
#include "core/gather.h"
#include "gateway/plugin.h"

PLUGIN(reindex)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_nrows, in_order };
    const spk::tensor_in src = g.tensor(in_rowptr, in_colidx, in_vals);
    const spk::index nrows = g.raw_size(in_nrows);
    const spk::index_in order = g.index_array(in_order);
    if (g.failed()) return;
    g.run(spk::gather_rows_check(src, order, nrows, {g.rows(in_rowptr), in_rowptr}));  // before the outputs exist
    if (g.failed()) return;
    g.run(spk::gather_rows(src, order, nrows, g.tensor_like(src, in_rowptr, in_colidx, in_vals), g.opts()));
}
