// convert.cpp: host matrices to the layout and back by counting transposes; rows sorted by
// their column tuples; a layout from a list of entries.
#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "blocks.h"
#include "columns.h"
#include "scratch.h"
#include "sort.h"

namespace spk {

index to_columns_threads_from = index{1} << 18;

namespace {

template <class T>
status whole(const T* p, const numbers_in& in, index* out)
{
    for (index e = 0; e < in.n; e++) {
        const T v = p[e];
        if constexpr (std::is_floating_point_v<T>) {
            // 2^63 is the first double past the index range
            if (!(v == std::trunc(v) && v > -9223372036854775808.0 && v < 9223372036854775808.0))
                return refuse({.kind = fault::bad_number, .input = in.arg, .at = e + 1, .number = static_cast<double>(v),
                               .what = "a whole number"});
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            if (v > static_cast<std::uint64_t>(INT64_MAX))
                return refuse({.kind = fault::bad_number, .input = in.arg, .at = e + 1, .value = static_cast<index>(v),
                               .number = static_cast<double>(v), .what = "an index (below 2^63)"});
        }
        out[e] = static_cast<index>(v);
    }
    return {};
}

// f(p) with in's elements as an array of their own type.
template <class F>
status each_kind(const numbers_in& in, const F& f)
{
    switch (in.kind) {
    case number_kind::f64: return f(static_cast<const double*>(in.p));
    case number_kind::f32: return f(static_cast<const float*>(in.p));
    case number_kind::i8: return f(static_cast<const std::int8_t*>(in.p));
    case number_kind::u8:
    case number_kind::logical: return f(static_cast<const std::uint8_t*>(in.p));
    case number_kind::i16: return f(static_cast<const std::int16_t*>(in.p));
    case number_kind::u16: return f(static_cast<const std::uint16_t*>(in.p));
    case number_kind::i32: return f(static_cast<const std::int32_t*>(in.p));
    case number_kind::u32: return f(static_cast<const std::uint32_t*>(in.p));
    case number_kind::i64: return f(static_cast<const std::int64_t*>(in.p));
    case number_kind::u64: return f(static_cast<const std::uint64_t*>(in.p));
    }
    return {};
}

// Whether a plan was made of these very arrays.
template <class T>
bool same_view(const span<T>& a, const span<T>& b)
{
    return a.p == b.p && a.n == b.n;
}

bool same_tensor(const tensor_in& a, const tensor_in& b)
{
    return same_view(a.rowptr, b.rowptr) && same_view(a.colidx, b.colidx) && a.nnz == b.nnz &&
           same_view(a.vals, b.vals) && a.states == b.states;
}

// Entries t's row i reaches: lo .. hi-1 (hi <= lo: none).
struct row_range {
    index lo, hi;
    index len() const { return hi > lo ? hi - lo : 0; }  // once checked, hi - lo fits
};

row_range reach(const tensor_in& t, index i) { return {t.rowptr.p[i - 1], t.rowptr.p[i]}; }

// f(i, e) for every entry e (1-based) of t's rows first .. last-1 in storage order, until it
// returns false; one unit spent an entry and one a row, a long row in pieces so that it asks on
// the way. False when f or the stop flag ended the walk.
template <class F>
bool each_entry(const tensor_in& t, index first, index last, stop_check& stop, const F& f)
{
    for (index i = first; i < last; i++) {
        const row_range r = reach(t, i);
        for (index e0 = r.lo; e0 < r.hi; e0 += poll_every) {
            const index e1 = std::min(r.hi, e0 + poll_every);
            for (index e = e0; e < e1; e++)
                if (!f(i, e)) return false;
            if (stop.spend(e1 - e0)) return false;
        }
        if (stop.spend(1)) return false;
    }
    return true;
}

// The rows' ranges inside the k-column colidx (entries nnz) and, with states, vals.
status check_rows(const tensor_in& t, index entries)
{
    const index with_vals = t.states > 0 ? t.vals.n / t.states : entries;
    for (index i = 1; i <= t.rows(); i++) {
        const row_range r = reach(t, i);
        if (r.hi <= r.lo) continue;
        // the entries that have an index, then with states those that have values
        if (r.lo < 1 || r.hi - 1 > entries) return bad_range(t.rowptr.arg, i, r.lo, r.hi - 1, t.colidx.arg, entries);
        if (r.hi - 1 > with_vals) return bad_range(t.rowptr.arg, i, r.lo, r.hi - 1, t.vals.arg, with_vals);
    }
    return {};
}

// Units of the stop budget a read of an entry's index costs in a walk in sorted order: the entries
// lie anywhere in the arrays, so each read may be a cache miss.
constexpr index per_read = 4;

// a < b for entries a, b of a k-column colidx with leading dimension ld, first column first;
// flip: INT64_MIN to compare as uint64 (the sign bit flipped orders them as signed), else 0.
bool tuple_less(const index* colidx, index ld, index k, index a, index b, index flip = 0)
{
    for (index c = 0; c < k; c++) {
        const index x = colidx[c * ld + a], y = colidx[c * ld + b];
        if (x != y) return (x ^ flip) < (y ^ flip);
    }
    return false;
}

bool same_tuple(const index* colidx, index ld, index k, index a, index b)
{
    for (index c = 0; c < k; c++)
        if (colidx[c * ld + a] != colidx[c * ld + b]) return false;
    return true;
}

// The list's entries in layout order, stable: by row, then tuple, into perm[E] (0-based entries).
status order_list(index_in rows, index R, const tensor_in& cols, scratch& perm_s, stop_check& stop)
{
    const index E = cols.nnz, k = cols.k();
    if (rows.n < E) return short_array(rows.arg, rows.n, static_cast<std::uint64_t>(E), "elements", "one per entry");
    if (cols.states > 0 && cols.vals.n / cols.states < E)
        return short_array(cols.vals.arg, cols.vals.n / cols.states, static_cast<std::uint64_t>(E), "columns",
                           "one per entry");
    for (index e = 0; e < E; e++) {
        if (!in_range(rows.p[e], R)) return bad_value(rows.arg, e + 1, rows.p[e], 1, R, "a row");
        if (stop.spend(1)) return interrupted();
    }
    for (index p = 0; p < cols.colidx.n; p++) {  // entry p % E, its column p / E
        if (cols.colidx.p[p] < 1)
            return bad_value(cols.colidx.arg, p % E + 1, cols.colidx.p[p], 1, INT64_MAX, "a column index");
        if (stop.spend(1)) return interrupted();
    }
    scratch buf_s;  // the sort's other half
    if (!perm_s.alloc({E}) || !buf_s.alloc({E})) return out_of_memory();
    index* perm = perm_s.data();
    if (!each_piece(E, 1, stop, [&](index lo, index hi) {
            for (index e = lo; e < hi; e++) perm[e] = e;
        }))
        return interrupted();
    const auto less = [&](index a, index b) {
        if (rows.p[a] != rows.p[b]) return rows.p[a] < rows.p[b];
        return tuple_less(cols.colidx.p, E, k, a, b);
    };
    if (!stable_sort_polled(perm, E, buf_s.data(), less, per_read * (1 + k), stop)) return interrupted();
    return {};
}

// Walks the ordered list's groups of equal row and tuple: f(first, last) over perm positions,
// which spends its own work and returns true to end the walk. False when it ended early.
template <class F>
bool each_group(index_in rows, const tensor_in& cols, const index* perm, stop_check& stop, const F& f)
{
    const index E = cols.nnz, k = cols.k();
    for (index g = 0; g < E;) {
        index h = g + 1;
        for (; h < E && rows.p[perm[h]] == rows.p[perm[g]] && same_tuple(cols.colidx.p, E, k, perm[g], perm[h]); h++)
            if (stop.spend(per_read * (1 + k))) return false;
        if (f(g, h) || stop.spend(per_read * (1 + k))) return false;
        g = h;
    }
    return true;
}

// Whether a group of the list sums to zero in every state (never without states).
bool sums_to_zero(const tensor_in& cols, const index* perm, index g, index h, double* sum)
{
    const index S = cols.states;
    if (S == 0) return false;
    bool zero = true;
    for (index s = 0; s < S; s++) {
        double v = cols.vals.p[perm[g] * S + s];
        for (index q = g + 1; q < h; q++) v += cols.vals.p[perm[q] * S + s];
        sum[s] = v;
        zero = zero && v == 0;
    }
    return zero;
}

}  // namespace

status whole_numbers(const numbers_in& in, index* out)
{
    return each_kind(in, [&](const auto* p) { return whole(p, in, out); });
}

status as_doubles(const numbers_in& in, double* out)
{
    return each_kind(in, [&](const auto* p) {
        for (index e = 0; e < in.n; e++) out[e] = static_cast<double>(p[e]);
        return status{};
    });
}

namespace {

// States of no rows store nothing, however many columns they have: their layout is empty, and
// the union would only walk the columns. With a full state among them, refused as the union's
// column pointers are when their size overflows.
bool no_rows(const csc_in* m, index S, status* refused)
{
    if (m[0].rows != 0) return false;
    index count = 0;
    std::size_t bytes = 0;
    const bool any_full = std::any_of(m, m + S, [](const csc_in& x) { return x.full(); });
    *refused = !any_full || scratch_size({m[0].cols + 1}, &count, &bytes) ? status{} : out_of_memory();
    return true;
}

}  // namespace

status union_entries(const csc_in* m, index S, index* nnz, const run_opts& opts, union_plan* plan)
{
    if (plan) plan->made = false;
    for (index s = 0; s < S; s++)
        if (status st = check_csc(m[s]); !st) return st;
    if (status st; no_rows(m, S, &st)) {
        if (st) *nnz = 0;
        return st;
    }
    if (S == 1 && !m[0].full()) {
        *nnz = m[0].colptr[m[0].cols];
        return {};
    }
    columns_scratch own;
    columns_scratch& u = plan ? plan->u : own;
    columns c;
    if (status st = union_of_states(m, S, u, &c, opts); !st) return st;
    *nnz = c.colptr[c.cols];
    if (plan) plan->made = true, plan->m = m, plan->S = S, plan->c = c;
    return {};
}

status rows_of_states(const csc_in* m, index S, index_out rowptr, index_out colidx, value_out vals,
                      const run_opts& opts, const union_plan* plan)
{
    columns_scratch u;
    columns c;
    if (plan && plan->made && plan->m == m && plan->S == S) {  // checked and made by the count
        c = plan->c;
    } else {
        for (index s = 0; s < S; s++)
            if (status st = check_csc(m[s]); !st) return st;
        if (status st; no_rows(m, S, &st)) {
            if (!st) return st;
            if (rowptr.n < 1) return short_array(rowptr.arg, rowptr.n, 1, "rows", "R+1");
            rowptr.p[0] = 1;
            return {};
        }
        if (S == 1 && !m[0].full()) {
            if (!one_state(m[0], u, &c)) return out_of_memory();
        } else if (status st = union_of_states(m, S, u, &c, opts); !st) {
            return st;
        }
    }
    const index R = c.rows, nnz = c.colptr[c.cols];
    if (rowptr.n < R + 1) return short_array(rowptr.arg, rowptr.n, static_cast<std::uint64_t>(R + 1), "rows", "R+1");
    if (colidx.n < nnz || vals.n / std::max<index>(S, 1) < nnz) return too_many(colidx.arg, colidx.n, "the layout");
    // Counting transpose: each row's entries land in column order, so ascending.
    scratch next_s;
    if (!next_s.alloc({R})) return out_of_memory();
    index* next = next_s.data();  // next[i]: the next position of row i, 0-based
    index* rp = rowptr.p;
    stop_check stop(opts, true);  // asked by rows and entries walked, values moved
    const bool counted =
        each_piece(R + 1, 1, stop, [&](index lo, index hi) { std::fill(rp + lo, rp + hi, index{0}); }) &&
        each_piece(nnz, 1, stop, [&](index lo, index hi) {
            for (index e = lo; e < hi; e++) rp[c.rowidx[e] + 1]++;
        });
    rp[0] = 1;
    if (!counted || !each_piece(R, 2, stop, [&](index lo, index hi) {
            for (index i = lo; i < hi; i++) rp[i + 1] += rp[i], next[i] = rp[i] - 1;
        }))
        return interrupted();
    for (index j = 0; j < c.cols; j++) {
        for (index e = c.colptr[j]; e < c.colptr[j + 1]; e++) {
            const index p = next[c.rowidx[e]]++;
            colidx.p[p] = j + 1;
            std::memcpy(vals.p + p * S, c.x + e * S, static_cast<std::size_t>(S) * sizeof(double));
        }
        if (stop.spend(1 + (c.colptr[j + 1] - c.colptr[j]) * (1 + S))) return interrupted();
    }
    return {};
}

status reached_entries(const tensor_in& t, index K, index* entries, const run_opts& opts, reach_plan* plan)
{
    if (plan) plan->made = false;
    const index n = t.colidx.n;
    if (status s = check_rows(t, n); !s) return s;
    stop_check stop(opts, true);  // asked by rows and entries read
    index total = 0, bad = 0;  // bad: the first entry outside 1..K
    const bool walked = each_entry(t, 1, t.rows() + 1, stop, [&](index, index e) {
        if (!in_range(t.colidx.p[e - 1], K)) {
            bad = e;
            return false;
        }
        total++;
        return true;
    });
    if (bad) return bad_value(t.colidx.arg, bad, t.colidx.p[bad - 1], 1, K, "a column");
    if (!walked) return interrupted();
    *entries = total;
    if (plan) *plan = {true, t, K, total};
    return {};
}

namespace {

// Columns go to the placement pass in buckets of 2^wb adjacent columns, at most this many
// buckets, so that the placement writes one sequential run a bucket and each bucket is then
// sorted into its columns in cache.
constexpr index most_buckets = 256;

// A bucket's scratch: its entries while they are sorted into columns, and a count a column.
struct bucket_scratch {
    scratch key, x, at;  // key[len], x[len]: the largest bucket of the block; at[2^wb + 1]
    void release() { key.release(), x.release(), at.release(); }
};

}  // namespace

status columns_of_rows(const tensor_in& t, index K, const csc_out* c, const run_opts& opts, const reach_plan* plan)
{
    index total = 0;
    if (plan && plan->made && plan->K == K && same_tensor(plan->t, t))  // checked and counted by reached_entries
        total = plan->entries;
    else if (status s = reached_entries(t, K, &total, opts); !s)
        return s;
    const index S = t.states, outs = std::max<index>(S, 1), R = t.rows();
    if (K >= index{1} << 60) return out_of_memory();  // no matrix has so many columns
    for (index s = 0; s < outs; s++)
        if (c[s].room < total) return too_many(c[s].arg, c[s].room, "the matrix");
    // Bucket b holds columns b*W+1 .. (b+1)*W, W = 2^wb; its entries are first placed in row
    // order, each as key = (row-1)*W + its column's place in the bucket, then sorted by column.
    // W = 1 (a bucket a column) when the rows are too many for the key.
    int wb = 0;
    while (((K - 1) >> wb) + 1 > most_buckets) wb++;
    if (R > 0 && (R - 1) > (INT64_MAX >> wb)) wb = 0;
    const index W = index{1} << wb, nbk = K > 0 ? ((K - 1) >> wb) + 1 : 0;
    // Rows in blocks, one a thread when asked for and the entries are many; each block counts
    // its entries by bucket, so that it stores them where the rows before it leave off:
    // cnt[k*nbk + b], then block k's next place in bucket b.
    const row_split split = split_by_cost(R, opts, to_columns_threads_from, [&](std::uint64_t* cum, int) {
        for (index i = 1; i <= R; i++)
            cum[i] = cum[i - 1] + static_cast<std::uint64_t>(reach(t, i).len());
    });
    row_blocks<no_scratch> blocks(split);
    // Beside cnt: bs[nbk+1], the buckets' starts; kept[K], the entries a column keeps; with
    // states after the first, start[nb x nbk], the blocks' starts again for each of them.
    scratch cnt_s, bs_s, kept_s, start_s;
    const auto tables = [&] {
        if ((bs_s.data() || bs_s.alloc({nbk + 1})) && (kept_s.data() || kept_s.alloc({K})) &&
            cnt_s.alloc({blocks.count(), nbk}) && (outs == 1 || start_s.alloc({blocks.count(), nbk})))
            return true;
        cnt_s.release(), bs_s.release(), kept_s.release(), start_s.release();
        return false;
    };
    // When they cannot be had for every block, the call goes on as one block, as it would on one thread.
    const auto none = [](const row_block&, no_scratch&) { return true; };
    if (!tables() && (blocks.count() == 1 || !blocks.one_block_only(none) || !tables())) return out_of_memory();
    const index* col = t.colidx.p;
    stop_check walk(opts, true);  // the calling thread's, in its blocks and the walks over the buckets
    const auto copy = [&](const index* from, index n, index* to) {
        return each_piece(n, 1, walk, [&](index lo, index hi) { std::copy(from + lo, from + hi, to + lo); });
    };
    // Every block's entries counted by bucket; then the buckets' starts bs and every block's
    // first place in each bucket.
    const auto count = [&] {
        index* cnt = cnt_s.data();
        const status counted = blocks.run([&](const row_block& blk, no_scratch&) {
            index* ck = cnt + blk.k * nbk;
            stop_check own(opts, false);
            stop_check& stop = blk.on_caller() ? walk : own;  // the calling thread's budget runs on
            const bool walked = each_entry(t, blk.first, blk.last, stop, [&](index, index e) {
                ck[(col[e - 1] - 1) >> wb]++;
                return true;
            });
            return walked ? status{} : interrupted();
        });
        if (!counted) return counted;
        index* bs = bs_s.data();
        for (index b = 0; b < nbk; b++) {
            index at = bs[b];
            for (int k = 0; k < blocks.count(); k++) {
                const index n = cnt[k * nbk + b];
                cnt[k * nbk + b] = at;
                at += n;
            }
            bs[b + 1] = at;
            if (walk.spend(blocks.count())) return interrupted();
        }
        return status{};
    };
    if (status st = count(); !st) return st;
    // The buckets in blocks of about equal entries for the sort into columns, each block's
    // scratch as large as its largest bucket.
    row_split by_entries = one_block(nbk);  // bs is the buckets' running cost
    if (const int nw = workers(opts, nbk); nw > 1 && bs_s.data()[nbk] >= std::max<index>(to_columns_threads_from, 0)) {
        by_entries.nb = nw;
        split_rows(reinterpret_cast<const std::uint64_t*>(bs_s.data()), nbk, nw, by_entries.bounds);
    }
    row_blocks<bucket_scratch> sorts(by_entries);
    bool alone = false;  // the sort went on as one block, and so does the placement
    const auto sort_room = [&](const row_block& blk, bucket_scratch& w) {
        if (W == 1) return true;
        index longest = 0;
        for (index b = blk.first; b < blk.last; b++) longest = std::max(longest, bs_s.data()[b] - bs_s.data()[b - 1]);
        if (by_entries.nb > 1 && blk.first == 1 && blk.last == nbk + 1 && blocks.count() > 1)
            cnt_s.release(), start_s.release(), alone = true;  // the blocks' cursors first given back
        return w.key.alloc({longest}) && w.x.alloc({longest}) && w.at.alloc({W + 1});
    };
    if (!sorts.alloc(sort_room)) return out_of_memory();
    report_threads(opts, sorts.count());
    if (alone) {  // the placement's cursors made for one block and counted anew
        if (!blocks.one_block_only(none) || !tables()) return out_of_memory();
        if (status st = count(); !st) return st;
    }
    const int nb = blocks.count();
    index* cnt = cnt_s.data();
    const index* bs = bs_s.data();
    index* kept = kept_s.data();
    if (outs > 1 && !copy(cnt, nb * nbk, start_s.data())) return interrupted();
    for (index s = 0; s < outs; s++) {
        const csc_out& o = c[s];
        if (s > 0 && !copy(start_s.data(), nb * nbk, cnt)) return interrupted();
        // Rows in order into their buckets: one sequential run of stores a bucket.
        const status placed = blocks.run([&](const row_block& blk, no_scratch&) {
            index* next = cnt + blk.k * nbk;
            stop_check own(opts, false);
            stop_check& stop = blk.on_caller() ? walk : own;  // the calling thread's budget runs on
            // copies of their own, which the loop's stores cannot alias
            const auto place = [next, col, rowidx = o.rowidx, x = o.x, vals = t.vals.p, wb, mask = W - 1, S, s](index i, index e) {
                const index j = col[e - 1] - 1, p = next[j >> wb]++;
                rowidx[p] = ((i - 1) << wb) | (j & mask);
                x[p] = S > 0 ? vals[(e - 1) * S + s] : 1.0;  // the pattern: 1 at a stored entry
                return true;
            };
            const bool walked = each_entry(t, blk.first, blk.last, stop, place);
            return walked ? status{} : interrupted();
        });
        if (!placed) return placed;
        // Each bucket sorted into its columns by a stable count (each column's rows ascending,
        // the entries one row repeats in a column side by side, in storage order); then each
        // column's repeats summed in order (the pattern keeps 1) and zero sums dropped, in place.
        const status sorted = sorts.run([&](const row_block& blk, bucket_scratch& w) {
            stop_check own(opts, false);
            stop_check& stop = blk.on_caller() ? walk : own;  // the calling thread's budget runs on
            for (index b = blk.first - 1; b < blk.last - 1; b++) {
                const index lo = bs[b], len = bs[b + 1] - lo, j0 = b * W, cols = std::min(W, K - j0);
                if (W == 1) {
                    o.colptr[j0] = lo;
                } else {
                    index* key = w.key.data();
                    double* x = doubles(w.x);
                    index* at = w.at.data();  // at[cols+1]: the columns' counts, then their next places
                    index* rowidx = o.rowidx + lo;
                    double* ox = o.x + lo;
                    const index mask = W - 1;
                    std::fill(at, at + cols + 1, index{0});
                    for (index q = 0; q < len; q++) {  // copied and counted
                        const index k = rowidx[q];
                        key[q] = k;
                        at[(k & mask) + 1]++;
                    }
                    std::copy(ox, ox + len, x);
                    for (index jj = 0; jj < cols; jj++) {
                        at[jj + 1] += at[jj];
                        o.colptr[j0 + jj] = lo + at[jj];
                        if (stop.spend(1)) return interrupted();
                    }
                    for (index q = 0; q < len; q++) {
                        const index k = key[q], p = at[k & mask]++;
                        rowidx[p] = k >> wb;
                        ox[p] = x[q];
                    }
                }
                for (index j = j0; j < j0 + cols; j++) {
                    const index end = j + 1 < j0 + cols ? o.colptr[j + 1] : lo + len;
                    index p = o.colptr[j];
                    // nothing moves before the column's first repeat or zero
                    while (p < end && o.x[p] != 0 && (p + 1 == end || o.rowidx[p + 1] != o.rowidx[p])) p++;
                    index out = p;
                    while (p < end) {
                        double v = o.x[p];
                        index q = p + 1;
                        for (; q < end && o.rowidx[q] == o.rowidx[p]; q++) v = S > 0 ? v + o.x[q] : 1.0;
                        if (v != 0) o.rowidx[out] = o.rowidx[p], o.x[out] = v, out++;
                        p = q;
                    }
                    kept[j] = out - o.colptr[j];
                    if (stop.spend(1 + end - o.colptr[j])) return interrupted();
                }
                if (stop.spend(1 + 2 * len)) return interrupted();  // the copy and the count
            }
            return status{};
        });
        if (!sorted) return sorted;
        o.colptr[K] = total;
        bool shorter = false;
        for (index j = 0; j < K && !shorter; j++) {
            shorter = kept[j] != o.colptr[j + 1] - o.colptr[j];
            if (walk.spend(1)) return interrupted();
        }
        if (!shorter) continue;
        // The columns move together where some became shorter.
        index at = 0;
        for (index j = 0; j < K; j++) {
            const index from = o.colptr[j], n = kept[j];
            std::memmove(o.rowidx + at, o.rowidx + from, static_cast<std::size_t>(n) * sizeof(index));
            std::memmove(o.x + at, o.x + from, static_cast<std::size_t>(n) * sizeof(double));
            o.colptr[j] = at;
            at += n;
            if (walk.spend(1 + n)) return interrupted();
        }
        o.colptr[K] = at;
    }
    return {};
}

status sort_rows(const tensor_in& t, const tensor_out& out, bool unsigned_cols, const run_opts& opts)
{
    const index E = t.nnz, k = t.k(), S = t.states;
    if (status s = check_rows(t, E); !s) return s;
    if (out.rowptr.n < t.rowptr.n || out.colidx.n < t.colidx.n || out.vals.n < t.vals.n)
        return too_many(out.colidx.arg, out.colidx.n, "the output");
    stop_check stop(opts, true);  // asked by comparisons (a column each) and elements moved
    const auto copy = [&](const auto* from, index n, auto* to) {
        return each_piece(n, 1, stop, [&](index lo, index hi) { std::copy(from + lo, from + hi, to + lo); });
    };
    if (!copy(t.rowptr.p, t.rowptr.n, out.rowptr.p) || !copy(t.colidx.p, t.colidx.n, out.colidx.p) ||
        !copy(t.vals.p, t.vals.n, out.vals.p))
        return interrupted();
    index longest = 0;
    for (index i = 1; i <= t.rows(); i++) longest = std::max(longest, reach(t, i).len());
    scratch perm_s, buf_s;  // perm[longest]: a row's entries in order; buf: the sort's other half
    if (!perm_s.alloc({longest}) || !buf_s.alloc({longest})) return out_of_memory();
    index* perm = perm_s.data();
    const index flip = unsigned_cols ? INT64_MIN : 0;
    const auto less = [&](index a, index b) { return tuple_less(t.colidx.p, E, k, a, b, flip); };
    for (index i = 1; i <= t.rows(); i++) {
        const row_range r = reach(t, i);
        const index n = r.len();
        bool sorted = true;  // looked at in pieces, each spent: a long row asks on the way
        const bool looked = each_piece(std::max<index>(n - 1, 0), per_read * k, stop, [&](index lo, index hi) {
            for (index q = lo; q < hi && sorted; q++) sorted = !less(r.lo + q, r.lo + q - 1);
        });
        if (!looked || stop.spend(1)) return interrupted();
        if (sorted) continue;
        for (index q = 0; q < n; q++) perm[q] = r.lo - 1 + q;
        if (!stable_sort_polled(perm, n, buf_s.data(), less, per_read * k, stop)) return interrupted();
        const bool moved = each_piece(n, per_read * k + S, stop, [&](index lo, index hi) {
            for (index q = lo; q < hi; q++) {
                const index to = r.lo - 1 + q;
                for (index c = 0; c < k; c++) out.colidx.p[c * E + to] = t.colidx.p[c * E + perm[q]];
                std::copy(t.vals.p + perm[q] * S, t.vals.p + (perm[q] + 1) * S, out.vals.p + to * S);
            }
        });
        if (!moved) return interrupted();
    }
    return {};
}

status entries_of_list(index_in rows, index R, const tensor_in& cols, index* nnz, const run_opts& opts,
                       list_plan* plan)
{
    if (plan) plan->made = false;
    stop_check stop(opts, true);  // asked by entries read and compared (a column each), values added
    scratch own, sum_s;
    scratch& perm_s = plan ? plan->perm : own;
    if (status s = order_list(rows, R, cols, perm_s, stop); !s) return s;
    if (!sum_s.alloc({cols.states})) return out_of_memory();
    index n = 0;
    const bool walked = each_group(rows, cols, perm_s.data(), stop, [&](index g, index h) {
        n += !sums_to_zero(cols, perm_s.data(), g, h, doubles(sum_s));
        return stop.spend((h - g) * cols.states);
    });
    if (!walked) return interrupted();
    *nnz = n;
    if (plan) plan->made = true, plan->rows = rows, plan->R = R, plan->cols = cols;
    return {};
}

status layout_of_list(index_in rows, index R, const tensor_in& cols, const tensor_out& out, const run_opts& opts,
                      const list_plan* plan)
{
    stop_check stop(opts, true);
    scratch own, sum_s;
    const bool planned = plan && plan->made && plan->R == R && same_view(plan->rows, rows) && same_tensor(plan->cols, cols);
    if (!planned)
        if (status s = order_list(rows, R, cols, own, stop); !s) return s;
    if (!sum_s.alloc({cols.states})) return out_of_memory();
    const index* perm = planned ? plan->perm.data() : own.data();  // checked and sorted by the count
    const index E = cols.nnz, k = cols.k(), S = cols.states, ld = out.nnz;
    if (out.rowptr.n < R + 1) return short_array(out.rowptr.arg, out.rowptr.n, static_cast<std::uint64_t>(R + 1), "rows", "R+1");
    double* sum = doubles(sum_s);
    index* rp = out.rowptr.p;
    if (!each_piece(R + 1, 1, stop, [&](index lo, index hi) { std::fill(rp + lo, rp + hi, index{0}); }))
        return interrupted();
    index n = 0;
    status st;
    const bool walked = each_group(rows, cols, perm, stop, [&](index g, index h) {
        if (!sums_to_zero(cols, perm, g, h, sum)) {
            if (n >= ld) {
                st = too_many(out.colidx.arg, ld, "the layout");
                return true;
            }
            for (index c = 0; c < k; c++) out.colidx.p[c * ld + n] = cols.colidx.p[c * E + perm[g]];
            std::copy(sum, sum + S, out.vals.p + n * S);
            rp[rows.p[perm[g]]]++;
            n++;
        }
        return stop.spend((h - g) * S);
    });
    if (!st) return st;
    if (!walked) return interrupted();
    rp[0] = 1;
    if (!each_piece(R, 1, stop, [&](index lo, index hi) {
            for (index i = lo; i < hi; i++) rp[i + 1] += rp[i];
        }))
        return interrupted();
    return {};
}

}  // namespace spk
