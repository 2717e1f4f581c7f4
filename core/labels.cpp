// labels.cpp: span labels of a pointer grid, a fill a block.
#include "labels.h"

#include <algorithm>

#include "blocks.h"

namespace spk {

status label_spans(const grid_in& blk, index_out labels, const run_opts& opts)
{
    const index rows = blk.rows, nblk = blk.nblk;
    const index* ptr = blk.blkptr.p;  // ptr[rows x (nblk+1)]
    stop_check stop(opts, true);      // asked by labels written, a block costing one at least
    for (index i = 0; i < rows && nblk > 0; i++)  // no blocks: nothing to walk, however many rows
        for (index c = 1; c <= nblk; c++) {
            const index lo = ptr[(c - 1) * rows + i], end = ptr[c * rows + i];  // lo .. end-1
            if (stop.spend(1)) return interrupted();
            if (end <= lo) continue;
            if (lo < 1 || end - 1 > labels.n)
                return bad_range(blk.blkptr.arg, i + 1, lo, end - 1, labels.arg, labels.n);
            // overlapping blocks can make the labels written far more than L: a piece at a time
            for (index t = lo; t < end; t += poll_every) {
                const index piece = std::min(poll_every, end - t);
                std::fill_n(labels.p + t - 1, piece, c);
                if (stop.spend(piece)) return interrupted();
            }
        }
    return {};
}

}  // namespace spk
