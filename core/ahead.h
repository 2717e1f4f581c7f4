// ahead.h: fetching the rows a walk will reach through a list, before it reaches them.
//
// A walk over list[n] (entries of A selecting rows of B, or the rows a gather copies) reaches
// row list[j] of a compressed-row array ptr[rows+1] in random order, and waiting for its pointers
// and then its entries is most of the walk's time. Asking for the pointers of the row selected
// 2d places on, and for the entries of the row selected d places on (whose pointers came in
// meanwhile), hides both waits. Only addresses inside the arrays are asked for: the list entry
// and the row's range are tested first, and out-of-range ones are passed over (the walk refuses
// them when it gets there). Always inlined: a prefetch has no effect the compiler can see.
#pragma once

#include "layout.h"

namespace spk {

// The rows of a compressed-row array that a walk reaches through a list: list[n] holds the rows,
// in walk order; row r = 1..rows has its range ptr[r-1] .. ptr[r-1+ld]-1 in an array of len
// entries. A row's end is ld places after its start: 1 in row pointers, the rows of a pointer grid
// in one of its columns.
struct listed_rows {
    const index* list;
    index n;
    const index* ptr;
    index rows, len, ld = 1;
    // The same rows with their ends for starts: where a grid row's end pointer is fetched.
    listed_rows ends() const { return {list, n, ptr + ld, rows, len, ld}; }
};

// The pointers of row list[j], when j < n and it is a row of ptr: its start, and with it its
// end where that is the next row's start (ld = 1; a grid row's end: fetch_pointers(ends(), j)).
CORE_INLINE void fetch_pointers(const listed_rows& lr, index j)
{
    if (j < lr.n && in_range(lr.list[j], lr.rows)) CORE_PREFETCH(lr.ptr + (lr.list[j] - 1));
}

// The range lo .. end-1 of row list[j] when j < n, it is a row of ptr and its entries lie
// inside the array of len entries; false otherwise (also for an empty row).
CORE_INLINE bool fetched_range(const listed_rows& lr, index j, index* lo, index* end)
{
    if (j >= lr.n || !in_range(lr.list[j], lr.rows)) return false;
    *lo = lr.ptr[lr.list[j] - 1];
    *end = lr.ptr[lr.list[j] - 1 + lr.ld];
    return *lo < *end && *lo >= 1 && *end - 1 <= lr.len;
}

}  // namespace spk
