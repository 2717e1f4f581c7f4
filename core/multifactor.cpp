// multifactor.cpp: column patterns of A contracted with Kronecker products, one marker table a phase.
#include "core/multifactor.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/scratch.h"

namespace core {
namespace {

// 1 <= x <= hi in one unsigned compare; nothing is in range when hi < 1.
inline bool in_range(index x, index hi)
{
    return static_cast<std::uint64_t>(x) - 1 < static_cast<std::uint64_t>(hi < 0 ? 0 : hi);
}

inline index rows_of(index_in rowptr) { return rowptr.n > 0 ? rowptr.n - 1 : 0; }

// A list of K-tuples read by a phase: entry e (1-based) has index c at tup[c*ld + e-1].
struct tuples_in {
    index_in rowptr;   // row i: entries rowptr(i) .. rowptr(i+1)-1, already checked
    const index* tup;  // K columns of ld entries
    index ld;
};

// Where a phase writes: entry p (1-based) has column c at cols[c*ld + p-1].
struct tuples_out {
    index* cols;
    index ld;      // room: the output's rows
    index p = 0;   // entries written so far
};

// The bounds an index of A must keep: 1..hi for each limit, named by `what` in the fault.
struct limit {
    index hi = INT64_MAX;
    const char* what = "";
};

// The output array holds ld rows of k columns.
status check_output(index_out out, index ld, index k, int in_nnz)
{
    if (ld < 0 || ld > out.n / k)
        return short_array(in_nnz, out.n, static_cast<std::uint64_t>(ld < 0 ? 0 : ld) * k,
                           "elements", "the output's rows times its columns");
    return {};
}

// rowptr has nrows+1 elements.
status check_rowptr(index nrows, index_in rowptr, int in_rowptr)
{
    if (static_cast<std::uint64_t>(rowptr.n) < rows_plus_one(nrows))
        return short_array(in_rowptr, rowptr.n, rows_plus_one(nrows), "elements", "nrows+1");
    return {};
}

// Every row of B inside colidx and every column in 1..ncols: the phases then read B unchecked.
status check_matrix(index_in rowptr, index_in colidx, index ncols, int in_rowptr, int in_colidx,
                    const char* what)
{
    for (index j = 1; j <= rows_of(rowptr); j++) {
        const index qa = rowptr.p[j - 1], qe = rowptr.p[j];  // entries qa .. qe-1
        if (qe <= qa) continue;
        if (qa < 1 || qe > colidx.n + 1) return bad_range(in_rowptr, j, qa, qe - 1, in_colidx, colidx.n);
        for (index q = qa; q < qe; q++)
            if (!in_range(colidx.p[q - 1], ncols)) return bad_value(in_colidx, q, colidx.p[q - 1], 1, ncols, what);
    }
    return {};
}

// A's rows inside a_colidx[e x K] and each index c of every entry within its limits lim[c].
// Entries are named by their element of a_colidx, column-major.
template <int K>
status check_left(index nrows, index_in rowptr, index_in colidx, index e, const limit (&lim)[K][2],
                  int in_rowptr, int in_colidx)
{
    if (status s = check_rowptr(nrows, rowptr, in_rowptr); !s) return s;
    if (e < 0 || (e > 0 && colidx.n / e < K))
        return short_array(in_colidx, e > 0 ? colidx.n / e : 0, K, "columns",
                           K == 2 ? "j1 and j2" : "j1, j2 and j3");
    for (index i = 1; i <= nrows; i++) {
        const index pa = rowptr.p[i - 1], pe = rowptr.p[i];
        if (pe <= pa) continue;
        if (pa < 1 || pe > e + 1) return bad_range(in_rowptr, i, pa, pe - 1, in_colidx, e);
        for (index p = pa; p < pe; p++)
            for (int c = 0; c < K; c++) {
                const index at = c * e + p, x = colidx.p[at - 1];
                for (const limit& l : lim[c])
                    if (!in_range(x, l.hi)) return bad_value(in_colidx, at, x, 1, l.hi, l.what);
            }
    }
    return {};
}

// An intermediate's rows inside the `written` entries the previous phase produced; the rest of
// its output holds zeros, which are no indices.
status check_written(index nrows, index_in rowptr, index written, int in_rowptr, const char* what)
{
    if (status s = check_rowptr(nrows, rowptr, in_rowptr); !s) return s;
    for (index i = 1; i <= nrows; i++) {
        const index ta = rowptr.p[i - 1], te = rowptr.p[i];
        if (te <= ta) continue;
        if (ta < 1) return bad_value(in_rowptr, i, ta, 1, written + 1, what);
        if (te > written + 1) return bad_value(in_rowptr, i + 1, te, 1, written + 1, what);
    }
    return {};
}

struct no_rank {
    index operator()(const index*) const { return 0; }
};

// One phase. Each entry x of row i of the left operand selects row j = x[J] of B; every column
// k of that row (from the first k >= x[J+1] when sorted) gives the tuple x with x[J] = k, stored
// when new to row i. mark[ext[0] x ... x ext[K-1]] holds the last row that produced each tuple.
// With rank_base, the output carries (k - x[1]) + rank_base(x) in front of the tuple.
//
// Everything read here was checked before: the left operand's rows and indices, B's rows and
// columns. Only the room in the output is tested, once per row of B where it may run out.
template <int K, int J, bool sorted, class Base = no_rank>
status expand(index nrows, const tuples_in& a, index_in bp, index_in bj, const index (&ext)[K],
              tuples_out& o, int in_nnz, const char* what, Base rank_base = {})
{
    constexpr bool ranked = !std::is_same_v<Base, no_rank>;
    scratch mark_s;
    bool got;
    if constexpr (K == 2)
        got = mark_s.alloc({ext[0], ext[1]});
    else
        got = mark_s.alloc({ext[0], ext[1], ext[2]});
    if (!got) return out_of_memory();
    if (mark_s.size() == 0) return {};  // an extent below 1: no index passed the checks
    index* mark = mark_s.data();

    index stride[K];  // slot of tuple y: sum of (y[c]-1)*stride[c]
    stride[0] = 1;
    for (int c = 1; c < K; c++) stride[c] = stride[c - 1] * ext[c - 1];
    index* col[K + 1];  // output columns: the rank (when ranked), then the tuple
    for (int c = 0; c < K + ranked; c++) col[c] = o.cols + c * o.ld;
    index** tuple_col = col + ranked;

    for (index i = 1; i <= nrows; i++) {
        for (index e = a.rowptr.p[i - 1]; e < a.rowptr.p[i]; e++) {
            index x[K];
            for (int c = 0; c < K; c++) x[c] = a.tup[c * a.ld + e - 1];
            index s = bp.p[x[J] - 1];  // B's row x[J]: entries s .. f
            if (bp.p[x[J]] <= s) continue;  // empty; tested before end-1, which overflows at INT64_MIN
            const index f = bp.p[x[J]] - 1;
            if constexpr (sorted) {
                const index lo = x[J + 1];
                if (bj.p[f - 1] < lo) continue;  // the row's largest column is below the bound
                while (bj.p[s - 1] < lo) s++;     // stops at f at the latest
            }
            index slot = 0;  // slot of x with x[J] = 1
            for (int c = 0; c < K; c++)
                if (c != J) slot += (x[c] - 1) * stride[c];
            const index base = rank_base(x);

            auto emit = [&](auto checked) {
                for (index q = s; q <= f; q++) {
                    const index k = bj.p[q - 1];
                    index& m = mark[slot + (k - 1) * stride[J]];
                    if (m < i) {
                        if (checked && o.p == o.ld) return false;
                        m = i;
                        for (int c = 0; c < K; c++) tuple_col[c][o.p] = c == J ? k : x[c];
                        if constexpr (ranked) col[0][o.p] = (k - x[1]) + base;
                        o.p++;
                    }
                }
                return true;
            };
            if (o.ld - o.p > f - s)
                emit(std::false_type{});
            else if (!emit(std::true_type{}))
                return too_many(in_nnz, o.ld, what);
        }
    }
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

status contract_pair_pattern(index nrows, index nj1, index nk1, index nk2, index_in a_rowptr,
                             index_in a_colidx, index e, index_in b_rowptr, index_in b_colidx,
                             index_in c_rowptr, index_in c_colidx, index_in t_rowptr,
                             index_out r_colidx, index nnz_r, index_out t_colidx, index nnz_t)
{
    enum { in_a_rowptr = 5, in_a_colidx, in_b_rowptr, in_b_colidx, in_c_rowptr, in_c_colidx,
           in_nnz_r, in_nnz_t, in_t_rowptr };
    const limit lim[2][2] = {{{nj1, "within nj1"}, {rows_of(b_rowptr), "a row of B"}},
                             {{rows_of(c_rowptr), "a row of C"}, {}}};
    if (status s = check_output(r_colidx, nnz_r, 2, in_nnz_r); !s) return s;
    if (status s = check_output(t_colidx, nnz_t, 2, in_nnz_t); !s) return s;
    if (status s = check_rowptr(nrows, t_rowptr, in_t_rowptr); !s) return s;
    if (status s = check_matrix(b_rowptr, b_colidx, nk1, in_b_rowptr, in_b_colidx, "within nk1"); !s) return s;
    if (status s = check_matrix(c_rowptr, c_colidx, nk2, in_c_rowptr, in_c_colidx, "within nk2"); !s) return s;
    if (status s = check_left<2>(nrows, a_rowptr, a_colidx, e, lim, in_a_rowptr, in_a_colidx); !s) return s;

    // T = A*C on j2: (j1, j2) -> (j1, k2)
    tuples_out t{t_colidx.p, nnz_t};
    if (status s = expand<2, 1, false>(nrows, {a_rowptr, a_colidx.p, e}, c_rowptr, c_colidx,
                                       {nj1, nk2}, t, in_nnz_t, "T"); !s)
        return s;
    if (status s = check_written(nrows, t_rowptr, t.p, in_t_rowptr, "a pointer into the pairs of T"); !s)
        return s;

    // R = T*B on j1: (j1, k2) -> (k1, k2)
    tuples_out r{r_colidx.p, nnz_r};
    return expand<2, 0, false>(nrows, {t_rowptr, t_colidx.p, nnz_t}, b_rowptr, b_colidx,
                               {nk1, nk2}, r, in_nnz_r, "R");
}

status sorted_pair_pattern(index nrows, index nj, index nk, index_in a_rowptr, index_in a_colidx,
                           index e, index_in b_rowptr, index_in b_colidx, index_in t_rowptr,
                           index_out r_colidx, index nnz_r, index_out t_colidx, index nnz_t)
{
    enum { in_a_rowptr = 4, in_a_colidx, in_b_rowptr, in_b_colidx, in_nnz_r, in_nnz_t, in_t_rowptr };
    const index rows_b = rows_of(b_rowptr);
    const limit lim[2][2] = {{{nj, "within nj"}, {rows_b, "a row of B"}}, {{rows_b, "a row of B"}, {}}};
    if (status s = check_output(r_colidx, nnz_r, 3, in_nnz_r); !s) return s;
    if (status s = check_output(t_colidx, nnz_t, 2, in_nnz_t); !s) return s;
    if (status s = check_rowptr(nrows, t_rowptr, in_t_rowptr); !s) return s;
    if (status s = check_matrix(b_rowptr, b_colidx, nk, in_b_rowptr, in_b_colidx, "within nk"); !s) return s;
    if (status s = check_left<2>(nrows, a_rowptr, a_colidx, e, lim, in_a_rowptr, in_a_colidx); !s) return s;

    // T = A*B on j2: (j1, j2) -> (j1, k2)
    tuples_out t{t_colidx.p, nnz_t};
    if (status s = expand<2, 1, false>(nrows, {a_rowptr, a_colidx.p, e}, b_rowptr, b_colidx,
                                       {nj, nk}, t, in_nnz_t, "T"); !s)
        return s;
    if (status s = check_written(nrows, t_rowptr, t.p, in_t_rowptr, "a pointer into the pairs of T"); !s)
        return s;

    // R = T*B on j1, k1 >= k2: (j1, k2) -> (rank, k1, k2)
    tuples_out r{r_colidx.p, nnz_r};
    return expand<2, 0, true>(nrows, {t_rowptr, t_colidx.p, nnz_t}, b_rowptr, b_colidx, {nk, nk},
                              r, in_nnz_r, "R", [nk](const index* x) { return pair_rank_base(nk, x[1]); });
}

status sorted_triple_pattern(index nrows, index nj, index nk, index_in a_rowptr,
                             index_in a_colidx, index e, index_in b_rowptr, index_in b_colidx,
                             index_in t2_rowptr, index_in t1_rowptr, index_out r_colidx,
                             index nnz_r, index_out t2_colidx, index nnz_t2, index_out t1_colidx,
                             index nnz_t1)
{
    enum { in_a_rowptr = 4, in_a_colidx, in_b_rowptr, in_b_colidx, in_nnz_r, in_nnz_t2, in_nnz_t1,
           in_t2_rowptr, in_t1_rowptr };
    const index rows_b = rows_of(b_rowptr);
    const limit lim[3][2] = {{{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{nj, "within nj"}, {rows_b, "a row of B"}},
                             {{rows_b, "a row of B"}, {}}};
    if (status s = check_output(r_colidx, nnz_r, 4, in_nnz_r); !s) return s;
    if (status s = check_output(t2_colidx, nnz_t2, 3, in_nnz_t2); !s) return s;
    if (status s = check_output(t1_colidx, nnz_t1, 3, in_nnz_t1); !s) return s;
    if (status s = check_rowptr(nrows, t2_rowptr, in_t2_rowptr); !s) return s;
    if (status s = check_rowptr(nrows, t1_rowptr, in_t1_rowptr); !s) return s;
    if (status s = check_matrix(b_rowptr, b_colidx, nk, in_b_rowptr, in_b_colidx, "within nk"); !s) return s;
    if (status s = check_left<3>(nrows, a_rowptr, a_colidx, e, lim, in_a_rowptr, in_a_colidx); !s) return s;

    // T1 = A*B on j3: (j1, j2, j3) -> (j1, j2, k3)
    tuples_out t1{t1_colidx.p, nnz_t1};
    if (status s = expand<3, 2, false>(nrows, {a_rowptr, a_colidx.p, e}, b_rowptr, b_colidx,
                                       {nj, nj, nk}, t1, in_nnz_t1, "T1"); !s)
        return s;
    if (status s = check_written(nrows, t1_rowptr, t1.p, in_t1_rowptr, "a pointer into the triples of T1"); !s)
        return s;

    // T2 = T1*B on j2, k2 >= k3: (j1, j2, k3) -> (j1, k2, k3)
    tuples_out t2{t2_colidx.p, nnz_t2};
    if (status s = expand<3, 1, true>(nrows, {t1_rowptr, t1_colidx.p, nnz_t1}, b_rowptr, b_colidx,
                                      {nj, nk, nk}, t2, in_nnz_t2, "T2"); !s)
        return s;
    if (status s = check_written(nrows, t2_rowptr, t2.p, in_t2_rowptr, "a pointer into the triples of T2"); !s)
        return s;

    // R = T2*B on j1, k1 >= k2: (j1, k2, k3) -> (rank, k1, k2, k3); the base once per entry of T2
    tuples_out r{r_colidx.p, nnz_r};
    return expand<3, 0, true>(nrows, {t2_rowptr, t2_colidx.p, nnz_t2}, b_rowptr, b_colidx,
                              {nk, nk, nk}, r, in_nnz_r, "R",
                              [nk](const index* x) { return triple_rank_base(nk, x[2], x[1]); });
}

}  // namespace core
