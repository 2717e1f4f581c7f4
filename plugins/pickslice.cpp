// pickslice: [rowptrOut, colidxOut, valsOut] = pickslice(rowptr, colidx, vals, ~, pick)
// Rows pick(1..n) of a sparse tensor, in list order, in outputs of the shapes of the inputs.
#include "core/gather.h"
#include "gateway/plugin.h"

PLUGIN(pickslice)
{
    enum : int { in_rowptr = 1, in_colidx, in_vals, in_unused, in_pick };  // in_unused is not read
    const spk::tensor_in src = g.tensor(in_rowptr, in_colidx, in_vals);
    const spk::index_in pick = g.index_array(in_pick);
    if (g.failed()) return;
    g.run(spk::gather_rows_check(src, pick, pick.n, {g.rows(in_rowptr), in_rowptr}));  // before the outputs exist
    if (g.failed()) return;
    g.run(spk::gather_rows(src, pick, pick.n, g.tensor_like(src, in_rowptr, in_colidx, in_vals), g.opts()));
}
