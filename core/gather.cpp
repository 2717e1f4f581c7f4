// gather.cpp: row gathers, each listed row copied as runs of columns and one run of values.
#include "gather.h"

#include <algorithm>
#include <cstring>

#include "ahead.h"
#include "blocks.h"

namespace spk {

index gather_threads_from = threads_pay_from;

namespace {

// Rows this far ahead in the list have their entries fetched; twice as far, their pointers.
constexpr index ahead = 8;

// dst[0..len-1] = src[0..len-1] in pieces of poll_every elements, the stop flag asked after each;
// false when it asks to stop.
template <class T>
bool copy_polled(T* dst, const T* src, index len, stop_check& flag)
{
    for (index t = 0; t < len; t += poll_every) {
        const index piece = std::min(poll_every, len - t);
        std::memcpy(dst + t, src + t, static_cast<std::size_t>(piece) * sizeof(T));
        if (flag.spend(piece)) return false;
    }
    return true;
}

// The row gather, with the state count fixed at compile time when `states` > 0.
//
// A row's values, columns start .. start+len-1 of an S x Ev matrix, are one contiguous run of
// S*len doubles, so every row moves as k runs of len indices and one run of values.
//
// A list in random order makes every row a few cache misses; the loop hides them by fetching
// the pointers of row j+2*ahead and every line of the entries of row j+ahead before they are
// copied.
//
// On one block, rows j of the list are checked and copied in one loop; on several, their
// pointers and checks come first, in order on the calling thread (so the fault is the one a
// thread meets first), then each block of the list copies its rows on its thread.
template <index states>
status gather(const tensor_in& src, index_in pick, index n, const tensor_out& dst, const run_opts& opts)
{
    if (status st = gather_rows_check(src, pick, n, {dst.rowptr.n, dst.rowptr.arg}); !st) return st;
    n = std::max<index>(n, 0);
    const index e = src.nnz, k = src.k(), s = states > 0 ? states : src.states;
    index room = 0;  // dst.colidx must hold k columns of dst.nnz
    if (mul_overflow(dst.nnz, k, &room) || dst.colidx.n < room)
        return too_many(dst.colidx.arg, dst.colidx.n / std::max<index>(k, 1), "the output");
    const index rows = src.rows();
    const index ev = s > 0 ? src.vals.n / s : 0;      // entries in vals
    const index ev_out = s > 0 ? dst.vals.n / s : 0;  // entries room in dst.vals

    const index* ptr = src.rowptr.p;  // ptr[rows+1]: the source's row pointers
    const index* colidx = src.colidx.p;
    const double* vals = src.vals.p;
    const index* list = pick.p;       // list[n]: source rows in output order
    index* out = dst.rowptr.p;        // out[n+1]: the result's row pointers
    const listed_rows picked{list, n, ptr, rows, e};
    stop_check flag(opts, true);      // asked by elements moved, a row costing one at least
    // Row j's checks: its range inside colidx (tested even when k = 0: it bounds T) and vals,
    // and room for it from t on.
    const auto check = [&](index j, index t) {
        const index r = list[j], start = ptr[r - 1], stop = ptr[r];
        if (stop <= start) return status{};
        if (start < 1 || stop - 1 > e) return bad_range(src.rowptr.arg, r, start, stop - 1, src.colidx.arg, e);
        const index len = stop - start;
        if (len > dst.nnz - (t - 1)) return too_many(dst.colidx.arg, dst.nnz, "the result");
        if (s > 0) {
            if (stop - 1 > ev) return bad_range(src.rowptr.arg, r, start, stop - 1, src.vals.arg, ev);
            if (len > ev_out - (t - 1)) return too_many(dst.vals.arg, ev_out, "the result");
        }
        return status{};
    };
    // Rows j0 .. j1-1 copied from out[j0] on; with checked, each checked first and its pointer set.
    const auto copy = [&](index j0, index j1, bool checked, stop_check& st) {
        index t = out[j0];  // position of the next entry of the result
        for (index j = j0; j < j1; j++) {
            if (st.spend(1)) return interrupted();
            fetch_pointers(picked, std::min(j + 2 * ahead, j1));
            index lo = 0, end = 0;
            if (j + ahead < j1 && fetched_range(picked, j + ahead, &lo, &end)) {
                const index hi = end - 1;
                for (index c = 0; c < k; c++) {  // a run of a few entries spans one or two lines
                    CORE_PREFETCH(colidx + c * e + lo - 1);
                    CORE_PREFETCH(colidx + c * e + hi - 1);
                }
                if (s > 0 && hi <= ev) {
                    for (index q = (lo - 1) * s; q < hi * s; q += 8) CORE_PREFETCH(vals + q);
                    CORE_PREFETCH(vals + hi * s - 1);
                }
            }
            const index r = list[j];
            const index start = ptr[r - 1], stop = ptr[r];  // row r: entries start .. stop-1
            if (stop > start) {
                if (status c = checked ? status{} : check(j, t); !c) return c;
                const index len = stop - start;
                if (s > 0 && !copy_polled(dst.vals.p + (t - 1) * s, vals + (start - 1) * s, len * s, st))
                    return interrupted();
                for (index c = 0; c < k; c++)
                    if (!copy_polled(dst.colidx.p + c * dst.nnz + t - 1, colidx + c * e + start - 1, len, st))
                        return interrupted();
                t += len;
            }
            if (!checked) out[j + 1] = t;
        }
        return status{};
    };
    out[0] = 1;
    if (workers(opts, n) < 2) return copy(0, n, false, flag);
    // The result's row pointers and the checks, in order.
    for (index j = 0; j < n; j++) {
        if (flag.spend(1)) return interrupted();
        if (status c = check(j, out[j]); !c) return c;
        const index r = list[j];
        out[j + 1] = out[j] + (ptr[r] > ptr[r - 1] ? ptr[r] - ptr[r - 1] : 0);  // an empty row may end at INT64_MIN
    }
    // Blocks of the list of about equal elements moved, a row costing one.
    const index per_entry = k + s;
    row_blocks<no_scratch> blocks(split_by_cost(n, opts, gather_threads_from, [&](std::uint64_t* cum, int) {
        for (index j = 1; j <= n; j++)
            cum[j] = static_cast<std::uint64_t>(j) + static_cast<std::uint64_t>(out[j] - 1) * static_cast<std::uint64_t>(per_entry);
    }));
    return blocks.run([&](const row_block& b, no_scratch&) {
        stop_check own(opts, false);
        return copy(b.first - 1, b.last - 1, true, b.on_caller() ? flag : own);
    });
}

}  // namespace

status gather_rows_check(const tensor_in& src, index_in pick, index n, size_arg rows_out)
{
    n = std::max<index>(n, 0);
    if (static_cast<std::uint64_t>(rows_out.v) < rows_plus_one(n))
        return short_array(rows_out.arg, rows_out.v, rows_plus_one(n), "rows", "n+1");
    if (pick.n < n) return short_array(pick.arg, pick.n, static_cast<std::uint64_t>(n), "elements", "nrows");
    for (index j = 0; j < n; j++)
        if (!in_range(pick.p[j], src.rows()))
            return bad_value(pick.arg, j + 1, pick.p[j], 1, src.rows(), "a row of the source");
    return {};
}

status gather_rows(const tensor_in& src, index_in pick, index n, const tensor_out& dst, const run_opts& opts)
{
    // One state: a row's values are one short run whose length the compiler knows per entry.
    return src.states == 1 ? gather<1>(src, pick, n, dst, opts) : gather<0>(src, pick, n, dst, opts);
}

}  // namespace spk
