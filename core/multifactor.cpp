// multifactor.cpp: column patterns of A contracted with Kronecker products, one marker table a phase.
#include "multifactor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "blocks.h"
#include "scratch.h"

namespace spk {

index multifactor_threads_from = threads_pay_from;
// Above the last-level cache here (32 MiB); T of the benchmarks, 16 MB, stays in it for the
// phase that reads it.
index multifactor_stream_from = index{48} << 20;
// 32 KiB of 16-bit stamps: a count whose rows reach more walks them a group at a time.
index multifactor_group_from = 16384;

namespace {

// A list of K-tuples read by a phase: entry e (1-based) has index c at tup[c*ld + e-1].
struct tuples_in {
    index_in rowptr;   // row i: entries rowptr(i) .. rowptr(i+1)-1, already checked
    const index* tup;  // K columns of ld entries
    index ld;
};

// Where a phase writes: entry p (1-based) has column c at cols[c*ld + p-1].
struct sink {
    index* cols;
    index ld;          // room: the output's rows
    int arg;           // the input that gave ld
    const char* what;  // the result's name in a fault
    const run_opts* opts;  // how the call may be stopped
    index p = 0;       // entries written so far
    // The row pointers the caller gives for this result (null: none), held to what the phase
    // writes: the first element that differs, 1-based (0: none), and what it should hold.
    index_in ends = {};
    index differs = 0, should = 0;
    index* counted = nullptr;  // a counting phase's row pointers, [nrows+1]: row i ends at counted[i]
    index* starts = nullptr;   // the one walk's row pointers: row i starts at starts[i-1]
    index lim = 0;             // one past the last entry this walk may write (0: ld)
    bool stream = false;       // cols written past the caches (stream_store)

    index end() const { return lim > 0 ? lim : ld; }
    void row_starts(index i)
    {
        if (starts) starts[i - 1] = p + 1;
    }
    void row_ends(index i)  // row i is written: its end is entry i+1 of ends
    {
        if (counted) counted[i] = p + 1;
        if (!ends.p || differs) return;
        if (i == 1 && ends.p[0] != 1) differs = 1, should = 1;
        else if (ends.p[i] != p + 1) differs = i + 1, should = p + 1;
    }
};

// The bounds an index of A must keep: 1..hi for each limit, named by `what` in the fault.
struct limit {
    index hi = INT64_MAX;
    const char* what = "";
};

// rowptr has nrows+1 elements.
status check_rowptr(index nrows, index_in rowptr)
{
    if (static_cast<std::uint64_t>(rowptr.n) < rows_plus_one(nrows))
        return short_array(rowptr.arg, rowptr.n, rows_plus_one(nrows), "elements", "nrows+1");
    return {};
}

// A matrix B (or C) whose rows are checked the first time a phase reaches them: the row inside
// colidx, each column in 1..ncols; seen[rows] marks the rows checked, so later visits read the
// row unchecked and rows nobody reaches are never read. Every element of colidx counts as an
// entry, whatever its shape.
struct matrix_rows {
    const tensor_in& m;
    index ncols;
    const char* what;  // the columns' range, named in a fault
    bool sorted;       // each row's columns must not decrease: the sorted phases seek their start
    scratch seen_s;

    unsigned char* lent = nullptr;  // a record made by the caller, in place of seen_s

    [[nodiscard]] bool alloc() { return seen_s.alloc({(m.rows() + 7) / 8}); }
    unsigned char* seen() const { return lent ? lent : reinterpret_cast<unsigned char*>(seen_s.data()); }

    status check(index j)
    {
        const index_in rowptr = m.rowptr, colidx = m.colidx;
        const index qa = rowptr.p[j - 1], qe = rowptr.p[j];  // entries qa .. qe-1
        if (qe > qa) {
            if (qa < 1 || qe > colidx.n + 1) return bad_range(rowptr.arg, j, qa, qe - 1, colidx.arg, colidx.n);
            for (index q = qa; q < qe; q++) {
                const index k = colidx.p[q - 1];
                if (!in_range(k, ncols)) return bad_value(colidx.arg, q, k, 1, ncols, what);
                if (sorted && q > qa && k < colidx.p[q - 2])
                    return bad_value(colidx.arg, q, k, colidx.p[q - 2], ncols, "a column at or after the one before it");
            }
        }
        seen()[j - 1] = 1;
        return {};
    }
};

// A's rows inside its nnz entries, K columns of indices, and each index c of every entry within
// its limits lim[c]. Entries are named by their element of a_colidx, column-major.
template <int K>
status check_left(index nrows, const tensor_in& a, const limit (&lim)[K][2])
{
    if (status s = check_rowptr(nrows, a.rowptr); !s) return s;
    const index e = a.nnz;
    if (e > 0 && a.k() < K)
        return short_array(a.colidx.arg, a.k(), K, "columns", K == 2 ? "j1 and j2" : "j1, j2 and j3");
    for (index i = 1; i <= nrows; i++) {
        const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
        if (pe <= pa) continue;
        if (pa < 1 || pe > e + 1) return bad_range(a.rowptr.arg, i, pa, pe - 1, a.colidx.arg, e);
        for (index p = pa; p < pe; p++)
            for (int c = 0; c < K; c++) {
                const index at = c * e + p, x = a.colidx.p[at - 1];
                for (const limit& l : lim[c])
                    if (!in_range(x, l.hi)) return bad_value(a.colidx.arg, at, x, 1, l.hi, l.what);
            }
    }
    return {};
}

// An intermediate's rows inside the `written` entries the previous phase produced; the rest of
// its output holds zeros, which are no indices.
status check_written(index nrows, index_in rowptr, index written, const char* what)
{
    if (status s = check_rowptr(nrows, rowptr); !s) return s;
    for (index i = 1; i <= nrows; i++) {
        const index ta = rowptr.p[i - 1], te = rowptr.p[i];
        if (te <= ta) continue;
        if (ta < 1) return bad_value(rowptr.arg, i, ta, 1, written + 1, what);
        if (te > written + 1) return bad_value(rowptr.arg, i + 1, te, 1, written + 1, what);
    }
    return {};
}

// An intermediate's row pointers as the phase that wrote it counted its rows: the first that
// differs is refused (a pointer in range but off the rows would misplace the next phase's).
status check_ends(const sink& o, const char* first, const char* past)
{
    if (!o.differs) return {};
    return bad_value(o.ends.arg, o.differs, o.ends.p[o.differs - 1], o.should, o.should, o.differs == 1 ? first : past);
}

struct no_rank {
    index operator()(const index*) const { return 0; }
};

// One phase. Each entry x of row i of the left operand selects row j = x[J] of B; every column
// k of that row (from the first k >= x[J+1] when sorted) gives the tuple x with x[J] = k, stored
// when new to row i. With rank_base, the output carries (k - x[1]) + rank_base(x) in front of the
// tuple. Without fill, the phase only counts: o.p and o.counted get what it would write, o.cols
// is not touched.
//
// The marker holds a stamp of the last row that produced each tuple: 16 bits a slot, a quarter of
// an index, so that the slots a row reaches stay in the caches (at nj = nk = 2000 a row's groups
// span 100 x 2000 slots); every 65535 rows of a walk it is made anew, zero-filled (pages of a
// large one untouched until the walk reaches them), and the stamps start again. When the left
// operand's longest row is shorter than the groups there are (an entry's indices but x[J]), each row numbers its groups
// in order of first sight (group[others] holds the number, counted over all rows, so that numbers
// of earlier rows are below the row's first) and group g owns the ext[J] slots g*ext[J] ..
// of mark[longest x ext[J]]: the slots of one row stay few and close. Otherwise mark is the
// table of every tuple, mark[ext[0] x ... x ext[K-1]].
//
// A count whose rows' groups span more than multifactor_group_from slots (by_group) walks each
// row one group at a time instead, on a marker of ext[J] slots whose stamp counts groups: the
// row's entries are sorted by group, and each group reuses the same few slots (a tuple is new to
// its row exactly when it is new to its group). A fill keeps the walk in the entries' order,
// which is the order of its output.
//
// The left operand's rows and indices were checked before; a row of B is checked when it is
// first reached. Only the room in the output is tested, once per row of B where it may run out.
template <int K, int J>
struct marker {
    bool grouped = false;
    index longest = 0, other[K - 1] = {};  // the groups' extents
    index stride[K] = {};  // slot of tuple y in the table of every tuple: sum of (y[c]-1)*stride[c]
    scratch mark_s, group_s;
    index slots = 0;  // of mark: stamp* over mark_s
    bool by_group = false;  // a count's rows walked a group at a time on mark[ext[J]]
    scratch row_s;           // by_group: a row's entries, 6 arrays of longest+1
    scratch distinct_s;      // by_group: 1 + the distinct columns of each row of B walked (0: none yet)
    scratch gsize_s, plain_s;  // grouped: the entries of each group of a row; rows of B plain or not

    using stamp = std::uint16_t;
    static constexpr index stamps = 65535;  // rows between clears
    stamp* mark() const { return reinterpret_cast<stamp*>(mark_s.data()); }
    // mark_s as room for n slots of stamps, n the element count of extents (false: overflow, or
    // no memory)
    [[nodiscard]] bool alloc_slots(std::initializer_list<index> extents)
    {
        std::size_t bytes = 0;
        if (!scratch_size(extents, &slots, &bytes)) return false;
        return mark_s.alloc({slots / 4 + 1});
    }
    void release() { mark_s.release(), group_s.release(), row_s.release(), distinct_s.release(), gsize_s.release(), plain_s.release(); }
    // The same slots zero-filled anew, for the stamps to start again.
    [[nodiscard]] bool renew()
    {
        mark_s.release();
        return mark_s.alloc({slots / 4 + 1});
    }

    // The marker of a phase over rows 1..nrows of a; false when it cannot be had.
    // A count's (counting) may walk its rows a group at a time.
    [[nodiscard]] bool alloc(index nrows, const tuples_in& a, const index (&ext)[K], bool counting = false)
    {
        index groups = 1;  // their product, saturated
        for (int c = 0, d = 0; c < K; c++)
            if (c != J) {
                other[d++] = ext[c];
                groups = ext[c] < 1 ? 0 : groups > INT64_MAX / ext[c] ? INT64_MAX : groups * ext[c];
            }
        for (index i = 1; i <= nrows; i++) {  // the unsigned difference: exact, or past every row
            const index lo = a.rowptr.p[i - 1], hi = a.rowptr.p[i];
            const std::uint64_t len = hi > lo ? static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) : 0;
            longest = std::max(longest, static_cast<index>(std::min<std::uint64_t>(len, INT64_MAX)));
        }
        // only where the table of every tuple could exist: a size it overflows stays out of memory
        const bool table_fits = ext[J] >= 1 && groups >= 1 && groups <= INT64_MAX / 8 / ext[J];
        grouped = longest < groups && table_fits;
        stride[0] = 1;
        // a table that cannot exist is never used: its allocation fails, or an extent of 0 leaves
        // no tuple that passes the checks
        for (int c = 1; c < K; c++) stride[c] = grouped || !table_fits ? 0 : stride[c - 1] * ext[c - 1];
        by_group = counting && grouped && longest > std::max<index>(multifactor_group_from, 0) / ext[J];
        if (by_group)
            return group_s.alloc({other[0], K == 3 ? other[K - 2] : 1}) && row_s.alloc({longest + 1, 6}) &&
                   alloc_slots({ext[J]});
        if (grouped) return group_s.alloc({other[0], K == 3 ? other[K - 2] : 1}) && alloc_slots({longest, ext[J]});
        if constexpr (K == 2)
            return alloc_slots({ext[0], ext[1]});
        else
            return alloc_slots({ext[0], ext[1], ext[2]});
    }
};

// Rows from .. to of the phase, with a marker m made for it, its stop asked as the calling
// thread (caller) or not; o.p holds the entries before row `from`.
template <int K, int J, bool sorted, bool fill = true, class Base = no_rank>
status expand_rows(index from, index to, const tuples_in& a, matrix_rows& b, const index (&ext)[K], sink& o,
                   marker<K, J>& mk, bool caller, Base rank_base = {})
{
    const index_in bp = b.m.rowptr, bj = b.m.colidx;
    const unsigned char* seen = b.seen();
    constexpr bool ranked = !std::is_same_v<Base, no_rank>;
    const bool grouped = mk.grouped;
    const index* other = mk.other;
    const index* stride = mk.stride;
    // An extent below 1 leaves no slot, and no index passes the checks that come before one is used.
    typename marker<K, J>::stamp* mark = mk.mark();
    index now = 0;  // the row's stamp
    // Each page of the marker written before the walk reads it, here on the block's thread
    // (write_pages: a third of an 8-thread bond2_pattern under perf was the zero page replaced).
    // Only a table of at most 8 slots for each of the block's entries, whose pages the walk
    // reaches anyway; a larger one (long rows over a wide B) keeps its untouched pages free.
    index entries = 0;
    for (index i = from; i <= to; i++)
        if (a.rowptr.p[i] > a.rowptr.p[i - 1]) entries += a.rowptr.p[i] - a.rowptr.p[i - 1];
    auto touch = [&] {
        if (mk.slots / 8 <= entries) mk.mark_s.write_pages();
    };
    touch();
    index* group = mk.group_s.data();
    index first = 0, last = 0;  // the groups numbered before the row, and up to now
    index* col[K + 1] = {};  // output columns: the rank (when ranked), then the tuple
    if constexpr (fill)
        for (int c = 0; c < K + ranked; c++) col[c] = o.cols + c * o.ld;
    index** tuple_col = col + ranked;
    const bool stream = o.stream;
    auto put = [stream](index* at, index v) {
        if (stream)
            stream_store(at, v);
        else
            *at = v;
    };
    struct fence {
        bool on;
        ~fence()
        {
            if (on) stream_fence();
        }
    } fenced{stream};
    // Asked by work done: a row of A, an entry and a candidate cost one each.
    stop_check stop(*o.opts, caller);

    // A fill's groups: group_at(x) the group of tuple x in the table, group_of(e) that of entry e,
    // gsize[h] the entries of the row's group h; plain(j): row j of B (checked) holds no column
    // twice, asked of its first 16.
    auto group_at = [&](const index (&x)[K]) {
        return K == 2 ? x[1 - J] - 1 : (x[J == 0 ? 1 : 0] - 1) + (x[J == 2 ? 1 : 2] - 1) * other[0];
    };
    auto group_of = [&](index e) {
        index x[K];
        for (int c = 0; c < K; c++) x[c] = a.tup[c * a.ld + e - 1];
        return group_at(x);
    };
    // Entry e's tuple into x and the entries s .. f of its row of B it reaches (from the phase's
    // bound when sorted), that row checked and the work spent: false when it reaches none, with
    // *st the fault or the stop when there is one.
    auto reach_of = [&](index e, index (&x)[K], index& s, index& f, status* st) {
        for (int c = 0; c < K; c++) x[c] = a.tup[c * a.ld + e - 1];
        if (!seen[x[J] - 1])
            if (*st = b.check(x[J]); !*st) return false;
        s = bp.p[x[J] - 1];
        if (bp.p[x[J]] <= s) {  // empty; tested before end-1, which overflows at INT64_MIN
            if (stop.spend(1)) *st = interrupted();
            return false;
        }
        f = bp.p[x[J]] - 1;
        if (stop.spend(1 + (f - s + 1))) return *st = interrupted(), false;  // a checked row: f - s + 1 is its length
        if constexpr (sorted) {
            const index lo = x[J + 1];
            if (bj.p[f - 1] < lo) return false;  // the row's largest column is below the bound
            while (bj.p[s - 1] < lo) s++;        // stops at f at the latest
        }
        return true;
    };
    if (fill && grouped && ((!mk.gsize_s.data() && !mk.gsize_s.alloc({mk.longest + 1})) ||
                            (!mk.plain_s.data() && !mk.plain_s.alloc({(b.m.rows() + 7) / 8}))))
        return out_of_memory();
    index* gsize = mk.gsize_s.data();
    unsigned char* plain_rows = reinterpret_cast<unsigned char*>(mk.plain_s.data());  // 0 not known, 1 plain, 2 not
    auto plain = [&](index j) {
        unsigned char& known = plain_rows[j - 1];
        if (known == 0) {
            const index s = bp.p[j - 1], f = bp.p[j] - 1;
            bool distinct = f - s < 16;
            for (index q = s; distinct && q <= f; q++)
                for (index r = s; r < q; r++) distinct = distinct && bj.p[r - 1] != bj.p[q - 1];
            known = distinct ? 1 : 2;
        }
        return known == 1;
    };

    // The count of row i one group at a time (mk.by_group; see above): the row's entries (row,
    // their row of B, lo .. hi its entries they reach, grp their group), then them by group
    // (order; gend[h] one past group h's last), each group on the marker with a stamp of its own.
    auto count_by_group = [&](index i) -> status {
        index* row = mk.row_s.data();
        const index w = mk.longest + 1;
        index *lo = row + w, *hi = lo + w, *grp = hi + w, *order = grp + w, *gend = order + w;
        if (!sorted && !mk.distinct_s.data() && !mk.distinct_s.alloc({b.m.rows()})) return out_of_memory();
        index* distinct = mk.distinct_s.data();
        index n = 0;
        for (index e = a.rowptr.p[i - 1]; e < a.rowptr.p[i]; e++) {
            index x[K], s = 0, f = 0;  // B's row x[J]: entries s .. f
            if (status st; !reach_of(e, x, s, f, &st)) {
                if (!st) return st;
                continue;
            }
            index& g = group[group_at(x)];
            if (g <= first) g = ++last;
            row[n] = x[J], lo[n] = s, hi[n] = f, grp[n] = g - first - 1, n++;
        }
        const index ng = last - first;
        std::fill(gend, gend + ng + 1, index{0});
        for (index m = 0; m < n; m++) gend[grp[m] + 1]++;
        for (index h = 0; h < ng; h++) gend[h + 1] += gend[h];    // gend[h]: where group h starts
        for (index m = 0; m < n; m++) order[gend[grp[m]]++] = m;  // then one past its end
        index found = 0;
        for (index h = 0, t = 0; h < ng; t = gend[h++]) {
            // a group of one entry finds its row of B's distinct columns, known after its first walk
            // (sorted phases start the row at the entry's bound: always walked)
            index* known = !sorted && gend[h] - t == 1 ? &distinct[row[order[t]] - 1] : nullptr;
            if (known && *known) {
                found += *known - 1;
                continue;
            }
            if (++now > marker<K, J>::stamps) {
                if (!mk.renew()) return out_of_memory();
                mark = mk.mark(), now = 1;
            }
            const auto stamp = static_cast<typename marker<K, J>::stamp>(now);
            index in_group = 0;
            for (index u = t; u < gend[h]; u++)
                for (index q = lo[order[u]]; q <= hi[order[u]]; q++) {
                    auto& m = mark[bj.p[q - 1] - 1];
                    in_group += m != stamp;
                    m = stamp;
                }
            if (known) *known = in_group + 1;
            found += in_group;
        }
        o.p += found;
        return {};
    };

    for (index i = from; i <= to; i++) {
        if (stop.spend(1)) return interrupted();
        o.row_starts(i);
        if (++now > marker<K, J>::stamps) {
            if (!mk.renew()) return out_of_memory();
            mark = mk.mark(), now = 1;
            touch();
        }
        first = last;
        if (!fill && mk.by_group) {
            if (status st = count_by_group(i); !st) return st;
            o.row_ends(i);
            continue;
        }
        if (fill && grouped)  // the entries of each group of the row, numbered here
            for (index e = a.rowptr.p[i - 1]; e < a.rowptr.p[i]; e++) {
                index& g = group[group_of(e)];
                if (g <= first) g = ++last;
                gsize[g - first - 1]++;
            }
        for (index e = a.rowptr.p[i - 1]; e < a.rowptr.p[i]; e++) {
            index x[K], s = 0, f = 0;  // B's row x[J]: entries s .. f
            if (status st; !reach_of(e, x, s, f, &st)) {
                if (!st) return st;
                continue;
            }
            index slot = 0, step = stride[J];  // slot of x with x[J] = 1, and of x[J] = k: slot + (k-1)*step
            const index base = rank_base(x);
            if (grouped) {
                index& g = group[group_at(x)];
                if (g <= first) g = ++last;
                slot = (g - first - 1) * ext[J], step = 1;
                // alone in its group, over a row of B without a repeated column: every tuple is new
                if (fill && gsize[g - first - 1] == 1 && plain(x[J])) {
                    if (o.end() - o.p <= f - s) return too_many(o.arg, o.ld, o.what);
                    index p = o.p;  // held here: the stores below could alias o.p
                    for (index q = s; q <= f; q++, p++) {
                        const index k = bj.p[q - 1];
                        for (int c = 0; c < K; c++) put(tuple_col[c] + p, c == J ? k : x[c]);
                        if constexpr (ranked) put(col[0] + p, (k - x[1]) + base);
                    }
                    o.p = p;
                    continue;
                }
            } else {
                for (int c = 0; c < K; c++)
                    if (c != J) slot += (x[c] - 1) * stride[c];
            }

            auto emit = [&](auto checked) {
                index p = o.p;  // held here: the stores below could alias o.p
                const index end = o.end();
                for (index q = s; q <= f; q++) {
                    const index k = bj.p[q - 1];
                    auto& m = mark[slot + (k - 1) * step];
                    if (m != now) {
                        if (checked && p == end) return o.p = p, false;
                        m = static_cast<typename marker<K, J>::stamp>(now);
                        if constexpr (fill) {
                            for (int c = 0; c < K; c++) put(tuple_col[c] + p, c == J ? k : x[c]);
                            if constexpr (ranked) put(col[0] + p, (k - x[1]) + base);
                        }
                        p++;
                    }
                }
                o.p = p;
                return true;
            };
            if (!fill || o.end() - o.p > f - s)
                emit(std::false_type{});
            else if (!emit(std::true_type{}))
                return too_many(o.arg, o.ld, o.what);
        }
        if (fill && grouped) std::fill(gsize, gsize + (last - first), index{0});
        o.row_ends(i);
    }
    return {};
}

// The phase on rows 1..nrows on the calling thread.
template <int K, int J, bool sorted, bool fill = true, class Base = no_rank>
status expand(index nrows, const tuples_in& a, matrix_rows& b, const index (&ext)[K], sink& o, Base rank_base = {})
{
    marker<K, J> m;
    if (!m.alloc(nrows, a, ext, !fill)) return out_of_memory();
    return expand_rows<K, J, sorted, fill>(1, nrows, a, b, ext, o, m, true, rank_base);
}

// The count of a phase into rowptr[nrows+1] (rowptr[0] set), in blocks of about equal entries
// of the left operand as fill_rows runs them, each with a marker and a record of the rows of B
// it checked of its own, made on the calling thread: each block checks the rows of B it reaches
// first, so the first failing block reports the fault one thread meets first. Its rows' counts
// are moved by the blocks' before it, and the rows of B checked are recorded in b for the fill.
template <int K, int J, bool sorted, class Base>
status count_rows(index nrows, const tuples_in& a, matrix_rows& b, const index (&ext)[K], sink& o,
                  index* rowptr, Base rank_base)
{
    const row_split split = split_by_cost(nrows, *o.opts, multifactor_threads_from,
                                          [&](std::uint64_t* cum, int) { running_lengths(a.rowptr.p, nrows, cum); });
    if (split.nb < 2) return expand<K, J, sorted, false>(nrows, a, b, ext, o, rank_base);
    marker<K, J> mk[max_workers];
    int nb = split.nb;
    scratch seen_s[max_workers];
    for (int k = 0; k < nb; k++)
        if (!mk[k].alloc(nrows, a, ext, true) || !seen_s[k].alloc({(b.m.rows() + 7) / 8})) {
            nb = 0;
            break;
        }
    if (nb < 2) {
        for (int k = 0; k < split.nb; k++) mk[k].release(), seen_s[k].release();
        return expand<K, J, sorted, false>(nrows, a, b, ext, o, rank_base);
    }
    status st[max_workers];
    index count[max_workers] = {};
    run_blocks(nb, [&](int k) {
        matrix_rows bk{b.m, b.ncols, b.what, b.sorted, {}};
        bk.lent = reinterpret_cast<unsigned char*>(seen_s[k].data());
        sink s = o;
        s.p = 0;
        st[k] = expand_rows<K, J, sorted, false>(split.bounds[k], split.bounds[k + 1] - 1, a, bk, ext, s, mk[k], k == 0,
                                                 rank_base);
        count[k] = s.p;
    });
    for (int k = 0; k < nb; k++)
        if (!st[k]) return st[k];
    index before = 0;
    const index bytes = b.m.rows();  // one a row
    unsigned char* all = b.seen();
    for (int k = 0; k < nb; k++) {
        for (index i = split.bounds[k]; i < split.bounds[k + 1]; i++) rowptr[i] += before;
        before += count[k];
        const unsigned char* mine = reinterpret_cast<const unsigned char*>(seen_s[k].data());
        for (index j = 0; j < bytes; j++) all[j] |= mine[j];
    }
    o.p = before;
    return {};
}

// The fill of a counted phase (rowptr[nrows+1] its counts): its rows in blocks of about equal
// output, one a thread of opts, each block's marker made on the calling thread before any
// starts, each block writing its rows where rowptr puts them; one block when the work is below
// multifactor_threads_from or a block's marker cannot be had. The count checked every row of B
// the phase reaches, so a block ends early only when the call is stopped.
template <int K, int J, bool sorted, class Base>
status fill_rows(index nrows, const tuples_in& a, matrix_rows& b, const index (&ext)[K], sink& o,
                 const index* rowptr, Base rank_base)
{
    const row_split split = split_by_cost(nrows, *o.opts, multifactor_threads_from, [&](std::uint64_t* cum, int) {
        for (index i = 1; i <= nrows; i++) cum[i] = static_cast<std::uint64_t>(rowptr[i] - 1);
    });
    if (split.nb < 2) return expand<K, J, sorted>(nrows, a, b, ext, o, rank_base);
    marker<K, J> mk[max_workers];
    int nb = split.nb;
    for (int k = 0; k < nb; k++)
        if (!mk[k].alloc(nrows, a, ext)) {
            for (int j = 0; j <= k; j++) mk[j].release();
            nb = 0;
            break;
        }
    if (nb < 2) return expand<K, J, sorted>(nrows, a, b, ext, o, rank_base);
    status st[max_workers];
    run_blocks(nb, [&](int k) {
        sink s = o;
        s.p = rowptr[split.bounds[k] - 1] - 1;
        st[k] = expand_rows<K, J, sorted>(split.bounds[k], split.bounds[k + 1] - 1, a, b, ext, s, mk[k], k == 0,
                                          rank_base);
    });
    for (int k = 0; k < nb; k++)
        if (!st[k]) return st[k];
    o.p = rowptr[nrows] - 1;
    return {};
}

// The one walk of a phase on the plan: block k writes its rows from entry plan.offset[k]+1 of
// the room on, below its share's end, with a marker and (several blocks) a record of the rows
// of B it checked of its own, all made on the calling thread; the first failing block's fault
// is the one the phase on one thread meets first. The rows of B checked are recorded in b.
template <int K, int J, bool sorted, class Base>
status walk_rows(index nrows, const tuples_in& a, matrix_rows& b, const index (&ext)[K], sink o, const walk_plan& plan,
                 walk_shares* got, Base rank_base)
{
    row_split split = plan.split;
    const index whole[2] = {0, plan.bound};  // the call as one block, when a block's scratch failed
    const index* offset = plan.offset;
    marker<K, J> mk[max_workers];
    scratch seen_s[max_workers];
    int nb = split.nb;
    for (int k = 0; k < nb; k++)
        if (!mk[k].alloc(nrows, a, ext) || (nb > 1 && !seen_s[k].alloc({(b.m.rows() + 7) / 8}))) {
            if (nb == 1) return out_of_memory();
            for (int j = 0; j <= k; j++) mk[j].release(), seen_s[j].release();
            nb = 0;
            break;
        }
    if (nb == 0) {
        split = one_block(std::max<index>(nrows, 0)), offset = whole, nb = 1;
        if (!mk[0].alloc(nrows, a, ext)) return out_of_memory();
    }
    status st[max_workers];
    index count[max_workers] = {};
    run_blocks(nb, [&](int k) {
        matrix_rows bk{b.m, b.ncols, b.what, b.sorted, {}};
        bk.lent = nb > 1 ? reinterpret_cast<unsigned char*>(seen_s[k].data()) : b.seen();
        sink s = o;
        s.p = offset[k], s.lim = offset[k + 1];
        st[k] = expand_rows<K, J, sorted>(split.bounds[k], split.bounds[k + 1] - 1, a, bk, ext, s, mk[k], k == 0,
                                          rank_base);
        count[k] = s.p - offset[k];
    });
    for (int k = 0; k < nb; k++)
        if (!st[k]) return st[k];
    *got = {};
    got->split = split;
    for (int k = 0; k < nb; k++) {
        got->at[k] = offset[k], got->count[k] = count[k];
        got->nnz += count[k];
    }
    if (nb > 1) {
        unsigned char* all = b.seen();
        for (int k = 0; k < nb; k++) {
            const unsigned char* mine = reinterpret_cast<const unsigned char*>(seen_s[k].data());
            for (index j = 0; j < b.m.rows(); j++) all[j] |= mine[j];
        }
    }
    return {};
}

// A phase's row bound as the one walk plans it: the candidates of row i (the lengths of the
// rows of B its entries select, those that lie in range; the walk refuses the rest), at most
// the tuples there are.
template <int K, int J>
std::uint64_t phase_bound(index i, const tuples_in& a, const matrix_rows& b, const index (&ext)[K])
{
    std::uint64_t cap = 1;
    for (int c = 0; c < K; c++) {
        const std::uint64_t e = ext[c] > 0 ? static_cast<std::uint64_t>(ext[c]) : 0;
        cap = e != 0 && cap > UINT64_MAX / e ? UINT64_MAX : cap * e;
    }
    const index *bp = b.m.rowptr.p, len_b = b.m.colidx.n;
    std::uint64_t t = 0;
    for (index e = a.rowptr.p[i - 1]; e < a.rowptr.p[i] && t < cap; e++) {
        const index j = a.tup[J * a.ld + e - 1], qa = bp[j - 1], qe = bp[j];
        if (qe > qa && qa >= 1 && qe <= len_b + 1) t += static_cast<std::uint64_t>(qe - qa);
    }
    return std::min(t, cap);
}

// A phase of the one-call kernels as the product family's driver walks it: its row pointers
// (rows of them, those past row nrows+1 holding the total too) and its tuples (K columns, with
// a rank before them when ranked), in one walk at the bound or counted and then filled.
template <int K, int J, bool sorted, class Base>
struct phase_walks final : product_walks {
    index nrows;
    const tuples_in& a;
    matrix_rows& b;
    const index (&ext)[K];
    const char* what;
    const run_opts& opts;
    Base rank_base;

    phase_walks(index rows, const tuples_in& left, matrix_rows& right, const index (&e)[K], const char* name,
                const run_opts& o, Base base)
        : nrows(rows), a(left), b(right), ext(e), what(name), opts(o), rank_base(base)
    {
    }
    status plan(walk_plan* plan) const override
    {
        return plan_rows(
            nrows, 1, opts, multifactor_threads_from, [&](index i) { return phase_bound<K, J>(i, a, b, ext); },
            [&](index i) {  // a row whose end is below its start is empty, and unchecked
                const index pa = a.rowptr.p[i - 1], pe = a.rowptr.p[i];
                return pe > pa ? static_cast<std::uint64_t>(pe - pa) : 0;
            },
            plan);
    }
    status walk(const product_out& room, const walk_plan& plan, walk_shares* got, index* nnz) const override
    {
        walk_shares shares;
        sink o{room.colidx.p, plan.bound, room.colidx.arg, what, &opts};
        o.starts = room.rowptr.p;
        if (status s = walk_rows<K, J, sorted>(nrows, a, b, ext, o, plan, &shares, rank_base); !s) return s;
        *nnz = shares.nnz;
        tail(room.rowptr, shares.nnz);
        if (got) {
            *got = shares;
            return {};
        }
        shares.cols = K + !std::is_same_v<Base, no_rank>, shares.ld = plan.bound;
        pack_in_room(shares, 0, room);
        return {};
    }
    status count(index_out rp) const override
    {
        sink o{nullptr, 0, 0, what, &opts};
        o.counted = rp.p;
        rp.p[0] = 1;
        if (status s = count_rows<K, J, sorted>(nrows, a, b, ext, o, rp.p, rank_base); !s) return s;
        tail(rp, o.p);
        return {};
    }
    status fill(const product_out& c) const override
    {
        const index nnz = c.rowptr.p[c.rowptr.n - 1] - 1;
        sink o{c.colidx.p, nnz, c.colidx.arg, what, &opts};
        // One thread filling more than the caches hold streams its stores: R at nj = nk = 200
        // and 2000 (158 MB) took 7-12 % less; on 8 threads streaming took longer.
        const std::uint64_t bytes = static_cast<std::uint64_t>(nnz) * 8 * (K + !std::is_same_v<Base, no_rank>);
        o.stream = opts.threads <= 1 && bytes >= static_cast<std::uint64_t>(std::max<index>(multifactor_stream_from, 0));
        return fill_rows<K, J, sorted>(nrows, a, b, ext, o, c.rowptr.p, rank_base);
    }
    // Row nrows+1 and the elements past it hold the total (row 1 the start when there are no rows).
    void tail(index_out rp, index nnz) const
    {
        for (index i = std::max<index>(nrows, 0); i < rp.n; i++) rp.p[i] = nnz + 1;
    }
};

// A phase's outputs through a tuples_maker that makes them at their size alone.
class sized_outputs final : public product_maker {
public:
    sized_outputs(tuples_maker& out, const product_place& where) : product_maker(where), out_(out) {}
    index_out rowptr(index rows) override { return out_.rowptr(at.rowptr, rows); }
    index_out columns(index len) override { return out_.tuples(at.colidx, len, at.cols); }
    value_out values(index, index) override { return {}; }
    index_out columns_at_bound(index, bool* had) override { return *had = false, index_out{}; }
    value_out values_at_bound(index, index, bool* had) override { return *had = false, value_out{}; }
    index_out columns_anew(index) override { return {}; }
    value_out values_anew(index, index) override { return {}; }
    void* cut(int, index, index) override { return nullptr; }
    bool cuts_in_place() const override { return false; }  // no room: the driver counts, then fills
    bool failed() const override { return out_.failed(); }

private:
    tuples_maker& out_;
};

// A phase of the one-call kernels: its row pointers into output k.rowptr (k.rows rows), its
// tuples into output k.tuples (k.cols columns), by the driver; *got reads them back. The
// maker's own failure stops the call with an ok status: the maker reports it.
template <int K, int J, bool sorted, class Base = no_rank>
status stage(index nrows, const tuples_in& a, matrix_rows& b, const index (&ext)[K], tuples_maker& out,
             const stage_outputs& k, const run_opts& opts, tuples_in* got, Base rank_base = {})
{
    const product_place at{k.rowptr, k.tuples, 0, k.cols};
    sized_outputs sized(out, at);
    product_maker* phase = out.phase(at);
    product_out made;
    const phase_walks<K, J, sorted, Base> walks(nrows, a, b, ext, k.what, opts, rank_base);
    if (status s = run_walks(walks, k.rows, phase ? *phase : sized, opts, &made); !s || out.failed()) return s;
    *got = {{made.rowptr.p, made.rowptr.n, made.rowptr.arg}, made.colidx.p, made.rowptr.p[made.rowptr.n - 1] - 1};
    return {};
}

// The rows of every row pointer output: at least nrows+1.
status check_rows_out(index nrows, const tensor_in& a, index rows_out)
{
    const std::uint64_t need = std::max<std::uint64_t>(rows_plus_one(nrows), 1);  // L >= 1 even for nrows < 0
    if (static_cast<std::uint64_t>(rows_out) < need) return short_array(a.rowptr.arg, rows_out, need, "rows", "nrows+1");
    return {};
}

}  // namespace

index pair_rank_base(index nk, index k2)
{
    const double m = static_cast<double>(nk), k = static_cast<double>(k2);
    return static_cast<index>(std::trunc((m * (m + 1) - (m + 1 - k) * (m + 2 - k)) / 2 + 1));
}

index triple_rank_base(index nk, index k3, index k2)
{
    const double m = static_cast<double>(nk), a = static_cast<double>(k3), b = static_cast<double>(k2);
    const index u = static_cast<index>(
        std::trunc((m * (m + 1) * (m + 2) - (m + 1 - a) * (m + 2 - a) * (m + 3 - a)) / 6 + 1));
    return static_cast<index>(
        std::trunc(static_cast<double>(u) + ((m + 2 - a) * (m + 1 - a) - (m + 2 - b) * (m + 1 - b)) / 2));
}

status contract_pair_check(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                           index_in t_rowptr)
{
    const limit lim[2][2] = {{{n.nj1, "within nj1"}, {b.rows(), "a row of B"}}, {{c.rows(), "a row of C"}, {}}};
    if (status s = check_rowptr(n.nrows, t_rowptr); !s) return s;
    return check_left<2>(n.nrows, a, lim);
}

status contract_pair_pattern(const pair_sizes& n, const tensor_in& a, const tensor_in& b,
                             const tensor_in& c, const stage_out& t, const tuples_out& r, const run_opts& opts)
{
    if (status s = contract_pair_check(n, a, b, c, t.rowptr); !s) return s;
    matrix_rows br{b, n.nk1, "within nk1", false, {}}, cr{c, n.nk2, "within nk2", false, {}};
    if (!br.alloc() || !cr.alloc()) return out_of_memory();

    // T = A*C on j2: (j1, j2) -> (j1, k2)
    sink ts{t.colidx.p, t.nnz, t.colidx.arg, "T", &opts, 0, t.rowptr};
    if (status s = expand<2, 1, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, cr, {n.nj1, n.nk2}, ts); !s)
        return s;
    if (status s = check_written(n.nrows, t.rowptr, ts.p, "a pointer into the pairs of T"); !s) return s;
    if (status s = check_ends(ts, "the first pair of T", "one past its row's pairs of T"); !s) return s;

    // R = T*B on j1: (j1, k2) -> (k1, k2)
    sink rs{r.colidx.p, r.nnz, r.colidx.arg, "R", &opts};
    return expand<2, 0, false>(n.nrows, {t.rowptr, t.colidx.p, t.nnz}, br, {n.nk1, n.nk2}, rs);
}

status sorted_pair_check(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index_in t_rowptr)
{
    const limit lim[2][2] = {{{n.nj, "within nj"}, {b.rows(), "a row of B"}}, {{b.rows(), "a row of B"}, {}}};
    if (status s = check_rowptr(n.nrows, t_rowptr); !s) return s;
    return check_left<2>(n.nrows, a, lim);
}

status sorted_pair_pattern(const sorted_sizes& n, const tensor_in& a, const tensor_in& b,
                           const stage_out& t, const tuples_out& r, const run_opts& opts)
{
    if (status s = sorted_pair_check(n, a, b, t.rowptr); !s) return s;
    matrix_rows br{b, n.nk, "within nk", true, {}};
    if (!br.alloc()) return out_of_memory();

    // T = A*B on j2: (j1, j2) -> (j1, k2)
    sink ts{t.colidx.p, t.nnz, t.colidx.arg, "T", &opts, 0, t.rowptr};
    if (status s = expand<2, 1, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, br, {n.nj, n.nk}, ts); !s)
        return s;
    if (status s = check_written(n.nrows, t.rowptr, ts.p, "a pointer into the pairs of T"); !s) return s;
    if (status s = check_ends(ts, "the first pair of T", "one past its row's pairs of T"); !s) return s;

    // R = T*B on j1, k1 >= k2: (j1, k2) -> (rank, k1, k2)
    const index nk = n.nk;
    sink rs{r.colidx.p, r.nnz, r.colidx.arg, "R", &opts};
    return expand<2, 0, true>(n.nrows, {t.rowptr, t.colidx.p, t.nnz}, br, {nk, nk}, rs,
                              [nk](const index* x) { return pair_rank_base(nk, x[1]); });
}

status sorted_triple_check(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index_in t1_rowptr,
                           index_in t2_rowptr)
{
    const index nj = n.nj, rows_b = b.rows();
    const limit lim[3][2] = {{{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{rows_b, "a row of B"}, {}}};
    if (status s = check_rowptr(n.nrows, t2_rowptr); !s) return s;
    if (status s = check_rowptr(n.nrows, t1_rowptr); !s) return s;
    return check_left<3>(n.nrows, a, lim);
}

status sorted_triple_pattern(const sorted_sizes& n, const tensor_in& a, const tensor_in& b,
                             const stage_out& t1, const stage_out& t2, const tuples_out& r, const run_opts& opts)
{
    const index nj = n.nj, nk = n.nk;
    if (status s = sorted_triple_check(n, a, b, t1.rowptr, t2.rowptr); !s) return s;
    matrix_rows br{b, nk, "within nk", true, {}};
    if (!br.alloc()) return out_of_memory();

    // T1 = A*B on j3: (j1, j2, j3) -> (j1, j2, k3)
    sink s1{t1.colidx.p, t1.nnz, t1.colidx.arg, "T1", &opts, 0, t1.rowptr};
    if (status s = expand<3, 2, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, br, {nj, nj, nk}, s1); !s)
        return s;
    if (status s = check_written(n.nrows, t1.rowptr, s1.p, "a pointer into the triples of T1"); !s) return s;
    if (status s = check_ends(s1, "the first triple of T1", "one past its row's triples of T1"); !s) return s;

    // T2 = T1*B on j2, k2 >= k3: (j1, j2, k3) -> (j1, k2, k3)
    sink s2{t2.colidx.p, t2.nnz, t2.colidx.arg, "T2", &opts, 0, t2.rowptr};
    if (status s = expand<3, 1, true>(n.nrows, {t1.rowptr, t1.colidx.p, t1.nnz}, br, {nj, nk, nk}, s2); !s)
        return s;
    if (status s = check_written(n.nrows, t2.rowptr, s2.p, "a pointer into the triples of T2"); !s) return s;
    if (status s = check_ends(s2, "the first triple of T2", "one past its row's triples of T2"); !s) return s;

    // R = T2*B on j1, k1 >= k2: (j1, k2, k3) -> (rank, k1, k2, k3); the base once per entry of T2
    sink rs{r.colidx.p, r.nnz, r.colidx.arg, "R", &opts};
    return expand<3, 0, true>(n.nrows, {t2.rowptr, t2.colidx.p, t2.nnz}, br, {nk, nk, nk}, rs,
                              [nk](const index* x) { return triple_rank_base(nk, x[2], x[1]); });
}

status bond2_pattern(const pair_sizes& n, const tensor_in& a, const tensor_in& b, const tensor_in& c,
                     index rows_out, tuples_maker& out, const run_opts& opts)
{
    const limit lim[2][2] = {{{n.nj1, "within nj1"}, {b.rows(), "a row of B"}}, {{c.rows(), "a row of C"}, {}}};
    if (status s = check_left<2>(n.nrows, a, lim); !s) return s;
    if (status s = check_rows_out(n.nrows, a, rows_out); !s) return s;
    matrix_rows br{b, n.nk1, "within nk1", false, {}}, cr{c, n.nk2, "within nk2", false, {}};
    if (!br.alloc() || !cr.alloc()) return out_of_memory();
    tuples_in t{}, r{};
    if (status s = stage<2, 1, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, cr, {n.nj1, n.nk2}, out,
                                      {3, 4, rows_out, 2, "T"}, opts, &t);
        !s || out.failed())
        return s;
    return stage<2, 0, false>(n.nrows, t, br, {n.nk1, n.nk2}, out, {1, 2, rows_out, 2, "R"}, opts, &r);
}

status outer2_pairs(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index rows_out,
                    tuples_maker& out, const run_opts& opts)
{
    const limit lim[2][2] = {{{n.nj, "within nj"}, {b.rows(), "a row of B"}}, {{b.rows(), "a row of B"}, {}}};
    if (status s = check_left<2>(n.nrows, a, lim); !s) return s;
    if (status s = check_rows_out(n.nrows, a, rows_out); !s) return s;
    matrix_rows br{b, n.nk, "within nk", true, {}};
    if (!br.alloc()) return out_of_memory();
    const index nk = n.nk;
    tuples_in t{}, r{};
    if (status s = stage<2, 1, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, br, {n.nj, nk}, out,
                                      {3, 4, rows_out, 2, "T"}, opts, &t);
        !s || out.failed())
        return s;
    return stage<2, 0, true>(n.nrows, t, br, {nk, nk}, out, {1, 2, rows_out, 3, "R"}, opts, &r,
                             [nk](const index* x) { return pair_rank_base(nk, x[1]); });
}

status outer3_triples(const sorted_sizes& n, const tensor_in& a, const tensor_in& b, index rows_out,
                      tuples_maker& out, const run_opts& opts)
{
    const index nj = n.nj, nk = n.nk, rows_b = b.rows();
    const limit lim[3][2] = {{{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{rows_b, "a row of B"}, {}}};
    if (status s = check_left<3>(n.nrows, a, lim); !s) return s;
    if (status s = check_rows_out(n.nrows, a, rows_out); !s) return s;
    matrix_rows br{b, nk, "within nk", true, {}};
    if (!br.alloc()) return out_of_memory();
    tuples_in t1{}, t2{}, r{};
    if (status s = stage<3, 2, false>(n.nrows, {a.rowptr, a.colidx.p, a.nnz}, br, {nj, nj, nk}, out,
                                      {5, 6, rows_out, 3, "T1"}, opts, &t1);
        !s || out.failed())
        return s;
    if (status s = stage<3, 1, true>(n.nrows, t1, br, {nj, nk, nk}, out, {3, 4, rows_out, 3, "T2"}, opts, &t2);
        !s || out.failed())
        return s;
    return stage<3, 0, true>(n.nrows, t2, br, {nk, nk, nk}, out, {1, 2, rows_out, 4, "R"}, opts, &r,
                             [nk](const index* x) { return triple_rank_base(nk, x[2], x[1]); });
}

}  // namespace spk
