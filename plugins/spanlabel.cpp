// spanlabel: labels = spanlabel(blkptr, L)
// The block number of every stored entry of a pointer grid, in an L-by-1 column.
#include "core/labels.h"
#include "gateway/plugin.h"

PLUGIN(spanlabel)
{
    enum : int { in_blkptr = 1, in_len };
    const spk::index_in blkptr = g.index_array(in_blkptr);
    const spk::index len = g.size(in_len);
    if (g.failed()) return;
    // No colidx: only the pointers are read.
    const spk::grid_in blk{blkptr, g.rows(in_blkptr), g.cols(in_blkptr) - 1, {}};
    const spk::index_out labels = g.index_output({.k = 1, .rows = len, .class_of = in_blkptr, .sized_by = in_len});
    g.run(spk::label_spans(blk, labels, g.opts()));
}
