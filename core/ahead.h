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

#include "core/layout.h"

namespace core {

// The pointers of row list[j], when j < n and it is a row of ptr.
CORE_INLINE void fetch_pointers(const index* list, index n, index j, index rows, const index* ptr)
{
    if (j < n && in_range(list[j], rows)) CORE_PREFETCH(ptr + (list[j] - 1));
}

// The range lo .. end-1 of row list[j] when j < n, it is a row of ptr and its entries lie
// inside an array of len entries; false otherwise (also for an empty row). A row's end is ld
// places after its start: 1 in row pointers, the rows of a pointer grid in one of its columns.
CORE_INLINE bool fetched_range(const index* list, index n, index j, index rows, const index* ptr,
                               index len, index* lo, index* end, index ld = 1)
{
    if (j >= n || !in_range(list[j], rows)) return false;
    *lo = ptr[list[j] - 1];
    *end = ptr[list[j] - 1 + ld];
    return *lo < *end && *lo >= 1 && *end - 1 <= len;
}

}  // namespace core
