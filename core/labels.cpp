// labels.cpp: span labels of a pointer grid, a fill a block.
#include "core/labels.h"

#include <algorithm>

namespace core {

status label_spans(const grid_in& blk, index_out labels)
{
    const index rows = blk.rows, nblk = blk.nblk;
    const index* ptr = blk.blkptr.p;  // ptr[rows x (nblk+1)]
    for (index i = 0; i < rows && nblk > 0; i++)  // no blocks: nothing to walk, however many rows
        for (index c = 1; c <= nblk; c++) {
            const index lo = ptr[(c - 1) * rows + i], end = ptr[c * rows + i];  // lo .. end-1
            if (end <= lo) continue;
            if (lo < 1 || end - 1 > labels.n)
                return bad_range(blk.blkptr.arg, i + 1, lo, end - 1, labels.arg, labels.n);
            std::fill_n(labels.p + lo - 1, end - lo, c);
        }
    return {};
}

}  // namespace core
