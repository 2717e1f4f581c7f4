// labels.h: span labels of a pointer grid: the block number of every entry its blocks cover.
//
// The labelling is checked: it refuses, with a fault naming the plug-in's input (the view's
// arg), a block outside labels. It never allocates.
#pragma once

#include "layout.h"

namespace spk {

// labels(blkptr(i,c) .. blkptr(i,c+1)-1) = c for every row i and block c = 1..nblk, rows in
// order and blocks in order, so where blocks overlap the later one stands. labels[L], zero on
// entry; positions no block covers are kept. blk.colidx is not read.
status label_spans(const grid_in& blk, index_out labels, const run_opts& opts = {});

// opts.stop: a long labelling stops early when asked (status interrupted), after a few million
// labels or blocks at most. With opts.threads > 1 and work (blocks and the entries their rows
// span) of at least labels_threads_from, the spans are checked in blocks of rows on threads,
// and written there when no two overlap; the labels and the fault are those of one thread.
extern index labels_threads_from;

}  // namespace spk
