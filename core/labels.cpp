// labels.cpp: span labels of a pointer grid, a fill a block, rows in blocks on threads.
#include "labels.h"

#include <algorithm>

#include "blocks.h"

namespace spk {

index labels_threads_from = threads_pay_from;

namespace {

// visit(i, c, lo, end) for block c (lo .. end-1) of every row i in first..last-1 (0-based), in
// order, a block costing one; the first status that fails ends the walk.
template <class Visit>
status each_span(const grid_in& blk, index first, index last, stop_check& stop, Visit visit)
{
    const index rows = blk.rows;
    const index* ptr = blk.blkptr.p;
    for (index i = first; i < last; i++)
        for (index c = 1; c <= blk.nblk; c++) {
            const index lo = ptr[(c - 1) * rows + i], end = ptr[c * rows + i];
            if (stop.spend(1)) return interrupted();
            if (status s = visit(i, c, lo, end); !s) return s;
        }
    return {};
}

// A non-empty span inside labels.
status check_span(const grid_in& blk, index_out labels, index i, index lo, index end)
{
    if (lo < 1 || end - 1 > labels.n) return bad_range(blk.blkptr.arg, i + 1, lo, end - 1, labels.arg, labels.n);
    return {};
}

// Labels lo .. end-1 set to c; overlapping blocks can make the labels written far more than L: a
// piece at a time.
status fill_span(index_out labels, index c, index lo, index end, stop_check& stop)
{
    for (index t = lo; t < end; t += poll_every) {
        const index piece = std::min(poll_every, end - t);
        std::fill_n(labels.p + t - 1, piece, c);
        if (stop.spend(piece)) return interrupted();
    }
    return {};
}

// The spans of rows first..last-1 checked in order: the first outside labels, else in *ordered
// whether every span begins at or after the end of the non-empty span before it (then no two of
// them overlap), and in lo, end where the non-empty ones begin and end (lo > end when none).
status check_block(const grid_in& blk, index_out labels, index first, index last, stop_check& stop, bool* ordered,
                   index* lo_first, index* end_last)
{
    index end_before = INT64_MIN;
    *ordered = true, *lo_first = INT64_MAX, *end_last = INT64_MIN;
    return each_span(blk, first, last, stop, [&](index i, index, index lo, index end) {
        if (end <= lo) return status{};
        if (status s = check_span(blk, labels, i, lo, end); !s) return s;
        *ordered = *ordered && lo >= end_before;
        *lo_first = std::min(*lo_first, lo);
        end_before = *end_last = end;
        return status{};
    });
}

// The labels of rows first..last-1, each span once checked.
status fill_block(const grid_in& blk, index_out labels, index first, index last, stop_check& stop)
{
    return each_span(blk, first, last, stop,
                     [&](index, index c, index lo, index end) { return fill_span(labels, c, lo, end, stop); });
}

// Every span checked and filled in order, on the calling thread: the call in one block.
status fill_checked(const grid_in& blk, index_out labels, stop_check& stop)
{
    return each_span(blk, 0, blk.rows, stop, [&](index i, index c, index lo, index end) {
        if (end <= lo) return status{};
        if (status s = check_span(blk, labels, i, lo, end); !s) return s;
        return fill_span(labels, c, lo, end, stop);
    });
}

}  // namespace

status label_spans(const grid_in& blk, index_out labels, const run_opts& opts)
{
    const index rows = blk.rows, nblk = blk.nblk;
    const index* ptr = blk.blkptr.p;  // ptr[rows x (nblk+1)]
    if (nblk <= 0 || rows <= 0) return {};  // no blocks: nothing to walk, however many rows
    // Rows in blocks by their blocks and the extent of their spans: every span is checked, on
    // the blocks' threads, and where no two spans overlap the labels are written there too;
    // otherwise on the calling thread, in order, as the later span stands.
    row_blocks<no_scratch> blocks(split_by_cost(rows, opts, labels_threads_from, [&](std::uint64_t* cum, int) {
        for (index i = 1; i <= rows; i++) {
            const index lo = ptr[i - 1], end = ptr[nblk * rows + i - 1];
            const std::uint64_t extent = end > lo ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(lo) : 0;
            cum[i] = add_sat(cum[i - 1], add_sat(static_cast<std::uint64_t>(nblk), extent));
        }
    }));
    stop_check walk(opts, true);  // the calling thread's, asked by labels written, a span costing one at least
    bool ordered[max_workers];
    index lo[max_workers], end[max_workers];
    const int nb = blocks.count();
    if (nb == 1) return fill_checked(blk, labels, walk);
    const status checked = blocks.run([&](const row_block& b, no_scratch&) {
        stop_check own(opts, false);
        return check_block(blk, labels, b.first - 1, b.last - 1, b.on_caller() ? walk : own, &ordered[b.k], &lo[b.k],
                           &end[b.k]);
    });
    if (!checked) return checked;
    bool apart = true;  // no two spans overlap
    index end_before = INT64_MIN;
    for (int k = 0; k < nb && apart; k++) {
        apart = ordered[k] && (lo[k] > end[k] || lo[k] >= end_before);
        if (lo[k] <= end[k]) end_before = end[k];
    }
    if (!apart) return fill_block(blk, labels, 0, rows, walk);
    return blocks.run([&](const row_block& b, no_scratch&) {
        stop_check own(opts, false);
        return fill_block(blk, labels, b.first - 1, b.last - 1, b.on_caller() ? walk : own);
    });
}

}  // namespace spk
