// sort.h: a stable merge sort of entry lists that asks the stop flag as it goes, so that a sort of
// many entries ends soon after its call is asked to stop.
#pragma once

#include <algorithm>

#include "blocks.h"

namespace spk {

namespace sorting {

constexpr index run = 16;             // entries insertion-sorted before the first merge
constexpr index piece = index{1} << 16;  // outputs of a merge between two spends

// out[0 .. (mid-a)+(end-mid)-1] = the merge of sorted a..mid-1 and mid..end-1, a's first on ties.
template <class Less>
bool merge(const index* a, const index* mid, const index* end, index* out, const Less& less, index cost,
           stop_check& stop)
{
    const index* b = mid;
    while (a < mid && b < end) {
        // neither side runs out within n steps: one bound for the loop
        const index n = std::min({static_cast<index>(mid - a), static_cast<index>(end - b), piece});
        for (index q = 0; q < n; q++) *out++ = less(*b, *a) ? *b++ : *a++;
        if (stop.spend(n * cost)) return false;
    }
    const auto rest = [&](const index* from, index len) {
        return each_piece(len, 1, stop, [&](index lo, index hi) { std::copy(from + lo, from + hi, out + lo); });
    };
    if (!rest(a, mid - a)) return false;
    out += mid - a;
    return rest(b, end - b);
}

}  // namespace sorting

// p[0..n-1] in the stable order of less (a strict weak order), which is std::stable_sort's:
// runs of 16 by insertion, then merges of widths doubling between p and buf[n], each comparison
// spending `cost` of stop's budget. False when stop asks to stop; p then holds its elements in
// some order.
template <class Less>
bool stable_sort_polled(index* p, index n, index* buf, const Less& less, index cost, stop_check& stop)
{
    using sorting::run;
    int passes = 0;
    for (index w = run; w < n; w *= 2) passes++;
    index* from = passes % 2 ? buf : p;  // so that the last pass ends in p
    for (index lo = 0; lo < n; lo += run) {
        const index len = std::min(run, n - lo);
        index* r = from + lo;
        if (from != p) std::copy(p + lo, p + lo + len, r);
        for (index i = 1; i < len; i++) {
            const index x = r[i];
            index j = i;
            for (; j > 0 && less(x, r[j - 1]); j--) r[j] = r[j - 1];
            r[j] = x;
        }
        if (stop.spend(len * cost * 4)) return false;  // about 4 comparisons an entry
    }
    index* to = from == p ? buf : p;
    for (index w = run; w < n; w *= 2) {
        for (index lo = 0; lo < n; lo += 2 * w) {
            const index mid = std::min(n, lo + w), end = std::min(n, lo + 2 * w);
            if (!sorting::merge(from + lo, from + mid, from + end, to + lo, less, cost, stop)) return false;
        }
        std::swap(from, to);
    }
    return true;
}

}  // namespace spk
