// mtimes.cpp: C = A*B on the host's matrices, walked as C' = B'*A': a marker array counts each
// column's rows, then finds them again for a dense accumulator to sum their terms, the rows
// sorted, exact zeros dropped; and the product by a 1-by-1 operand.
#include "mtimes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "columns.h"
#include "scratch.h"
#include "blocks.h"

namespace spk {

index mtimes_threads_from = index{1} << 18;

namespace {

using operand = columns;

// A sparse matrix's pattern as the walks read it (values unread).
operand pattern_of(const csc_in& m) { return {m.colptr, m.rowidx, nullptr, m.rows, m.cols}; }

// Whether x and y are the same arrays: a plan made for one holds for the other.
bool same_arrays(const csc_in& x, const csc_in& y)
{
    return x.colptr == y.colptr && x.rowidx == y.rowidx && x.x == y.x && x.l == y.l && x.rows == y.rows &&
           x.cols == y.cols && x.room == y.room;
}

// B's rows are A's columns: the walks index A's columns by B's rows. Each operand checked once
// (A*A: once in all), on the threads of opts.
status check_product(const csc_in& a, const csc_in& b, const run_opts& opts)
{
    if (status s = check_csc(a, opts, mtimes_threads_from); !s) return s;
    if (!same_arrays(a, b))
        if (status s = check_csc(b, opts, mtimes_threads_from); !s) return s;
    if (a.cols != b.rows) return refuse({.kind = fault::none, .input = b.arg});
    return {};
}

status check_sparse_product(const csc_in& a, const csc_in& b, const run_opts& opts)
{
    if (status s = check_product(a, b, opts); !s) return s;
    if (a.full() || b.full()) return refuse({.kind = fault::none, .input = a.full() ? a.arg : b.arg});
    return {};
}

// Terms of column j of C: the entries of A's columns that B's column j selects.
index column_terms(const operand& a, const operand& b, index j)
{
    index t = 0;
    for (index kb = b.begin(j); kb < b.end(j); kb++) {
        const index r = b.row(kb, j);
        t += a.end(r) - a.begin(r);
    }
    return t;
}

// Columns of C (rows 1..n of the split: column j-1 is row j) in blocks of about equal terms;
// *terms: all of C's terms when the split counted them (else 0). The terms are counted on the
// threads the split is for, each a piece of B's entries, then the pieces' sums carried on.
row_split split_columns(const operand& a, const operand& b, const run_opts& opts, std::uint64_t* terms = nullptr)
{
    if (terms) *terms = 0;
    return split_by_cost(b.cols, opts, mtimes_threads_from, [&](std::uint64_t* cum, int nw) {
        const index n = b.cols, nnz = b.colptr ? b.colptr[n] : 0;
        if (nnz < mtimes_threads_from || nnz < nw) nw = 1;  // and a full B: its columns' terms are a sum each
        index from[max_workers + 1];  // piece k: columns from[k] .. from[k+1]-1, the one of entry nnz*k/nw on
        for (int k = 0; k <= nw; k++)
            from[k] = k == 0 ? 0 : k == nw ? n : std::min<index>(n, std::upper_bound(b.colptr, b.colptr + n + 1, nnz / nw * k) - b.colptr - 1);
        run_blocks(nw, [&](int k) {
            std::uint64_t t = 0;  // the piece's own running sum
            for (index j = from[k]; j < from[k + 1]; j++) cum[j + 1] = t += static_cast<std::uint64_t>(column_terms(a, b, j));
        });
        std::uint64_t carry[max_workers] = {};
        for (int k = 1; k < nw; k++) carry[k] = carry[k - 1] + (from[k] > from[k - 1] ? cum[from[k]] : 0);
        run_blocks(nw, [&](int k) {
            for (index j = from[k]; j < from[k + 1]; j++) cum[j + 1] += carry[k];
        });
        if (terms) *terms = cum[n];
    });
}

// A worker's array's pages written on the block's own thread before its walk (write_pages: a
// seventh of an 8-thread W2 call was the zero page replaced). Only where the block's terms reach
// about every page anyway (at least one a row in 8); else the untouched pages stay free.
void touch(scratch& s, std::uint64_t terms)
{
    if (static_cast<std::uint64_t>(s.size()) <= terms * 8) s.write_pages();
}

// Bit b of 64-bit words.
inline std::uint64_t bit(index b) { return std::uint64_t{1} << (b & 63); }
inline int lowest(std::uint64_t w) { return std::countr_zero(w); }

// A's columns come in random order: their pointers asked for 16 entries of B ahead, their rows
// (two lines) and values 8 ahead. Always inlined: GCC takes a function of prefetches alone for
// one without effect and drops its calls.
CORE_INLINE void fetch_ahead(const operand& a, const operand& b, index kb, index nb, index states)
{
    if (kb + 16 < nb) CORE_PREFETCH(a.colptr + b.rowidx[kb + 16]);
    if (kb + 8 < nb) {
        const index ka = a.colptr[b.rowidx[kb + 8]];
        CORE_PREFETCH(a.rowidx + ka + 7);
        CORE_PREFETCH(a.rowidx + ka);
        if (states > 0) CORE_PREFETCH(a.x + ka * states);
    }
}

// Whether fetching A's columns (and the sums they land on) ahead pays. Not when B's columns select
// nearly the rows the column before selected, as a stencil's do: the walks then read A in a few
// streams, which the hardware fetches by itself, and asking again only costs. A sample of up to
// 64 columns of B, each entry against the previous column's, answers.
bool fetch_pays(const operand& b)
{
    if (b.cols < 2 || !b.colptr) return true;
    const index* bp = b.colptr;
    const index step = std::max<index>((b.cols - 1) / 64, 1);
    index near = 0, seen = 0;
    for (index j = 1; j < b.cols; j += step) {
        const index pa = bp[j], pe = bp[j + 1], qa = bp[j - 1], qe = pa;
        for (index p = pa; p < std::min<index>(pe, pa + 8); p++) {
            seen++;
            for (index q = qa; q < std::min<index>(qe, qa + 8); q++)
                if (static_cast<std::uint64_t>(b.rowidx[q]) - static_cast<std::uint64_t>(b.rowidx[p]) + 2 <= 4) {  // |d - r| <= 2
                    near++;
                    break;
                }
        }
    }
    return near * 2 <= seen;
}

// Columns first..last-1 of C's count: count[j] = the rows column j reaches, each row marked
// with the column's tag (mark[rows], zeroed once and again only when the 32-bit tags run out;
// *tag: the last given), read and written with no branch and no dependence on the marks of
// other rows (which the rows of a word share in a bitmap). A column with more terms than A has
// rows (by A's mean column) marks a byte a row instead (hit[rows]), with no read, then counts.
// Ahead: fetch_pays.
template <bool ahead>
status count_columns(index first, index last, const operand& a, const operand& b, index* count, std::uint32_t* mark,
                     std::uint32_t* tag, unsigned char* hit, stop_check& stop)
{
    const index* acp = a.colptr;  // locals: the marks' stores may alias the arrays' pointers
    const index* ari = a.rowidx;
    const index* bri = b.rowidx;
    const index nb = b.colptr[b.cols];
    const double mean = a.cols > 0 ? static_cast<double>(acp[a.cols]) / static_cast<double>(a.cols) : 0.0;
    for (index j = first; j < last; j++) {
        const index kb0 = b.colptr[j], kb1 = b.colptr[j + 1];
        index n = 0, terms = 0;
        if (kb1 - kb0 == 1) {  // one entry of B: the rows of A's column, as they are
            n = terms = acp[bri[kb0] + 1] - acp[bri[kb0]];
        } else if (a.rows > 0 && static_cast<double>(kb1 - kb0) * mean >= static_cast<double>(a.rows)) {
            for (index kb = kb0; kb < kb1; kb++) {
                const index ka0 = acp[bri[kb]], ka1 = acp[bri[kb] + 1];
                for (index ka = ka0; ka < ka1; ka++) hit[ari[ka]] = 1;
                terms += ka1 - ka0;
            }
            for (index i = 0; i < a.rows; i++) n += hit[i];
            std::memset(hit, 0, static_cast<std::size_t>(a.rows));
        } else {
            if (++*tag == 0 && a.rows > 0) {
                std::memset(mark, 0, static_cast<std::size_t>(a.rows) * sizeof *mark);
                *tag = 1;
            }
            const std::uint32_t t = *tag;
            for (index kb = kb0; kb < kb1; kb++) {
                if (ahead) fetch_ahead(a, b, kb, nb, 0);
                const index ka0 = acp[bri[kb]], ka1 = acp[bri[kb] + 1];
                for (index ka = ka0; ka < ka1; ka++) {
                    const index i = ari[ka];
                    n += mark[i] != t;
                    mark[i] = t;
                }
                terms += ka1 - ka0;
            }
        }
        count[j] = n;
        if (stop.spend(terms + 1)) return interrupted();
    }
    return {};
}

struct counter {
    scratch mark, hit;
    std::uint32_t tag = 0;
    void release() { mark.release(), hit.release(), tag = 0; }
};

// What a worker's columns of a sparse C need: the rows the current column has reached, as a bit
// a row (bits[(rows+63)/64]) with a bit a word of those (top[(words+63)/64]), so that they come
// out ascending by a scan that skips empty words, and as a list in order of discovery
// (list[rows]); acc[rows x S] their sums; at[S] the next entry of each C_s.
// A column about as dense as A's rows marks them instead in a byte a row (hit[rows]), read out
// by one pass. acc is 0 wherever no column is being summed.
struct worker {
    scratch bits, top, hit, list, acc, at;
    index words = 0, tops = 0;
    bool alloc(index rows, index S, bool fresh)
    {
        words = (rows + 63) / 64;
        tops = (words + 63) / 64;
        index sums = 0;
        return bits.alloc({words}) && top.alloc({tops}) && hit.alloc_own(words * 8, fresh) && list.alloc_own(rows, fresh) &&
               !mul_overflow(rows, S, &sums) && acc.alloc_own(sums, fresh) && at.alloc({S});
    }
    void release() { bits.release(), top.release(), hit.release(), list.release(), acc.release(), at.release(); }
};

// The rows of the bitmap into list, ascending, clearing it.
void scan_rows(std::uint64_t* bits, std::uint64_t* top, index tops, index* list)
{
    index n = 0;
    for (index t = 0; t < tops; t++) {
        for (std::uint64_t tw = top[t]; tw; tw &= tw - 1) {
            const index w = t * 64 + lowest(tw);
            for (std::uint64_t bw = bits[w]; bw; bw &= bw - 1) list[n++] = w * 64 + lowest(bw);
            bits[w] = 0;
        }
        top[t] = 0;
    }
}

// Columns first..last-1 of every C_s, from entry w.at[s] of each on; column j holds at most
// cp[j+1]-cp[j] entries (mtimes_count), which a column that reaches more rows is refused for.
template <int S_, bool ahead>
status walk_sparse(index first, index last, const operand& a, const operand& b, index S, const index* cp,
                   const csc_out* c, worker& w, stop_check& stop)
{
    const index states = S_ > 0 ? S_ : S;
    std::uint64_t* bits = reinterpret_cast<std::uint64_t*>(w.bits.data());
    std::uint64_t* top = reinterpret_cast<std::uint64_t*>(w.top.data());
    unsigned char* hit = reinterpret_cast<unsigned char*>(w.hit.data());
    index* list = w.list.data();
    double* acc = doubles(w.acc);
    index* at = w.at.data();
    const index nb = b.colptr[b.cols];
    // Written only when kept (the host keeps no entry that sums to zero).
    const auto keep = [&](index s, index i, double z) {
        if (z != 0) {
            c[s].rowidx[at[s]] = i;
            c[s].x[at[s]] = z;
            at[s]++;
        }
    };
    for (index j = first; j < last; j++) {
        const index kb0 = b.colptr[j], kb1 = b.colptr[j + 1], room = cp[j + 1] - cp[j];
        if (kb1 - kb0 == 1) {
            // One entry of B: A's column times it, in A's order; each sum is 0 plus one term,
            // which is the term itself wherever it is kept.
            const index r = b.rowidx[kb0], ka0 = a.colptr[r], ka1 = a.colptr[r + 1];
            if (ka1 - ka0 > room) return too_many(c[0].arg, c[0].room, "the product");
            const double* y = b.x + kb0 * states;
            for (index ka = ka0; ka < ka1; ka++)
                for (index s = 0; s < states; s++) keep(s, a.rowidx[ka], y[s] * a.x[ka * states + s]);
            for (index s = 0; s < states; s++) c[s].colptr[j + 1] = at[s];
            if (stop.spend((ka1 - ka0) * states + 1)) return interrupted();
            continue;
        }
        // C(i,j) += B(r,j)*A(i,r): acc starts from 0 for every column, as the host's sums do.
        index cnt = 0;
        if (room * 4 >= a.rows) {
            // Dense: every term marks its row and adds, with no test; the rows come out in order.
            for (index kb = kb0; kb < kb1; kb++) {
                const index r = b.rowidx[kb], ka0 = a.colptr[r], ka1 = a.colptr[r + 1];
                const double* y = b.x + kb * states;
                const index* ri = a.rowidx;  // locals: a byte store may alias anything
                const double* xa = a.x;
                double ys[S_ > 0 ? S_ : 1];
                if (S_ > 0) std::copy(y, y + states, ys);
                for (index ka = ka0; ka < ka1; ka++) {
                    const index i = ri[ka];
                    hit[i] = 1;
                    for (index s = 0; s < states; s++) acc[i * states + s] += (S_ > 0 ? ys[s] : y[s]) * xa[ka * states + s];
                }
                if (stop.spend((ka1 - ka0) * states)) return interrupted();
            }
            for (index i = 0; i < a.rows; i++) {
                list[cnt] = i;
                cnt += hit[i];
                hit[i] = 0;
            }
        } else {
            for (index kb = kb0; kb < kb1; kb++) {
                if (ahead) fetch_ahead(a, b, kb, nb, states);
                // and the sums those rows land on, 4 entries ahead, once their rows are in
                if (ahead && kb + 4 < nb) {
                    const index r4 = b.rowidx[kb + 4];
                    for (index ka = a.colptr[r4]; ka < a.colptr[r4 + 1]; ka++) CORE_PREFETCH(acc + a.rowidx[ka] * states);
                }
                const index r = b.rowidx[kb], ka1 = a.colptr[r + 1];
                const double* y = b.x + kb * states;
                for (index ka = a.colptr[r]; ka < ka1; ka++) {
                    const index i = a.rowidx[ka];
                    std::uint64_t& word = bits[i >> 6];
                    if (!(word & bit(i))) {  // a row new to the column
                        if (!word) top[i >> 12] |= bit(i >> 6);
                        word |= bit(i);
                        list[cnt++] = i;
                    }
                    for (index s = 0; s < states; s++) acc[i * states + s] += y[s] * a.x[ka * states + s];
                }
                if (stop.spend((ka1 - a.colptr[r]) * states)) return interrupted();
            }
            // Ascending: by the scan, unless the column has too few rows for its words to pay.
            if (cnt * 8 >= w.tops) {
                scan_rows(bits, top, w.tops, list);
            } else {
                std::sort(list, list + cnt);
                for (index t = 0; t < cnt; t++) bits[list[t] >> 6] = 0, top[list[t] >> 12] = 0;
            }
        }
        if (cnt > room) return too_many(c[0].arg, c[0].room, "the product");
        // Each row's sums go to the states' own matrices, and back to 0.
        for (index t = 0; t < cnt; t++) {
            const index i = list[t];
            double* z = acc + i * states;
            for (index s = 0; s < states; s++) keep(s, i, z[s]), z[s] = 0.0;
        }
        for (index s = 0; s < states; s++) c[s].colptr[j + 1] = at[s];
        if (stop.spend(cnt * states + 1)) return interrupted();
    }
    return {};
}

template <bool ahead>
status walk_sparse_any(index first, index last, const operand& a, const operand& b, index S, const index* cp,
                       const csc_out* c, worker& w, stop_check& stop)
{
    switch (S) {
    case 1: return walk_sparse<1, ahead>(first, last, a, b, S, cp, c, w, stop);
    case 2: return walk_sparse<2, ahead>(first, last, a, b, S, cp, c, w, stop);
    case 4: return walk_sparse<4, ahead>(first, last, a, b, S, cp, c, w, stop);
    default: return walk_sparse<0, ahead>(first, last, a, b, S, cp, c, w, stop);
    }
}

// Columns first..last-1 of a full C[a.rows x b.cols]: C(:,j) += A(:,r)*B(r,j) for B's entries
// (r, j) in order, every element of a full operand among them; by `terms`, C(i,j) = the term
// alone, or for every element of B, its zeros too.
template <full_terms terms>
status walk_full(index first, index last, const operand& a, const operand& b, value_out c, stop_check& stop)
{
    constexpr bool one = terms != full_terms::sum;
    const auto add = [&](double* col, index r, double y) {
        const index ka = a.begin(r), ke = a.end(r);
        if (!a.colptr) {
            const double* xa = a.x + ka;
            for (index i = 0; i < a.rows; i++) col[i] = one ? y * xa[i] : col[i] + y * xa[i];
        } else {
            for (index k = ka; k < ke; k++) col[a.rowidx[k]] = one ? y * a.x[k] : col[a.rowidx[k]] + y * a.x[k];
        }
        return stop.spend(ke - ka + 1);
    };
    for (index j = first; j < last; j++) {
        double* col = c.p + j * a.rows;
        if (terms == full_terms::every_of_b && b.colptr) {
            for (index r = 0, kb = b.colptr[j]; r < b.rows; r++) {
                const bool stored = kb < b.colptr[j + 1] && b.rowidx[kb] == r;
                if (add(col, r, stored ? b.x[kb++] : 0.0)) return interrupted();
            }
            continue;
        }
        for (index kb = b.begin(j); kb < b.end(j); kb++)
            if (add(col, b.row(kb, j), b.x[kb])) return interrupted();
    }
    return {};
}

double value(const csc_in& m, index e) { return m.x ? m.x[e] : m.l[e]; }

// The value of a 1-by-1 operand, checked: its element, or a sparse one's entry (none: 0).
status scalar_of(const csc_in& z, double* s)
{
    if (status st = check_csc(z); !st) return st;
    if (z.rows != 1 || z.cols != 1) return refuse({.kind = fault::none, .input = z.arg});
    *s = z.full() || z.colptr[1] > 0 ? value(z, 0) : 0.0;
    return {};
}

// f(e) for entries from..to-1, spending them on the stop flag's budget 2^16 at a time.
template <class F>
status each_entry(index from, index to, stop_check& stop, const F& f)
{
    while (from < to) {
        const index upto = std::min(to, from + (index{1} << 16));
        for (index e = from; e < upto; e++) f(e);
        if (stop.spend(upto - from)) return interrupted();
        from = upto;
    }
    return {};
}

}  // namespace

status mtimes_terms(const csc_in& a, const csc_in& b, index* terms)
{
    if (status s = check_product(a, b, {}); !s) return s;
    const operand oa{a.colptr, a.rowidx, nullptr, a.rows, a.cols}, ob{b.colptr, b.rowidx, nullptr, b.rows, b.cols};
    std::uint64_t t = 0;
    for (index j = 0; j < b.cols; j++) t += static_cast<std::uint64_t>(column_terms(oa, ob, j));
    if (t >= (std::uint64_t{1} << 60)) return out_of_memory();  // no output of that size exists
    *terms = static_cast<index>(t);
    return {};
}

status mtimes_count(const csc_in& a, const csc_in& b, index* colptr, const run_opts& opts, mtimes_plan* plan)
{
    if (status s = check_sparse_product(a, b, opts); !s) return s;
    const operand oa = pattern_of(a), ob = pattern_of(b);
    std::uint64_t terms = 0;
    const row_split split = split_columns(oa, ob, opts, &terms);
    if (plan) *plan = {a, b, split, terms};
    row_blocks<counter> blocks(split);
    const bool ahead = fetch_pays(ob);
    const std::uint64_t block_terms = terms / static_cast<std::uint64_t>(split.nb);
    // 4 bytes and 1 byte a row
    // fresh pages while there are blocks on threads; the one block a failure leaves takes the heap
    const auto get_scratch = [&](const row_block&, counter& w) {
        const bool fresh = blocks.count() > 1;
        return w.mark.alloc_own((a.rows + 1) / 2, fresh) && w.hit.alloc_own((a.rows + 7) / 8, fresh);
    };
    if (!blocks.alloc(get_scratch)) return out_of_memory();
    if (status st = blocks.run([&](const row_block& blk, counter& w) {
            stop_check stop(opts, blk.on_caller());
            touch(w.mark, block_terms), touch(w.hit, block_terms);
            std::uint32_t* mark = reinterpret_cast<std::uint32_t*>(w.mark.data());
            unsigned char* hit = reinterpret_cast<unsigned char*>(w.hit.data());
            return ahead ? count_columns<true>(blk.first - 1, blk.last - 1, oa, ob, colptr + 1, mark, &w.tag, hit, stop)
                         : count_columns<false>(blk.first - 1, blk.last - 1, oa, ob, colptr + 1, mark, &w.tag, hit, stop);
        });
        !st)
        return st;
    colptr[0] = 0;
    std::uint64_t sum = 0;
    for (index j = 0; j < b.cols; j++) {
        sum += static_cast<std::uint64_t>(colptr[j + 1]);
        if (sum >= (std::uint64_t{1} << 60)) return out_of_memory();  // no output of that size exists
        colptr[j + 1] = static_cast<index>(sum);
    }
    return {};
}

bool same_pattern(const csc_in& x, const csc_in& y)
{
    if (x.full() || y.full() || x.rows != y.rows || x.cols != y.cols) return false;
    if (x.colptr == y.colptr && x.rowidx == y.rowidx) return true;
    const index n = x.colptr[x.cols];
    if (n != y.colptr[y.cols] || n < 0 || n > x.room || n > y.room) return false;
    return std::memcmp(x.colptr, y.colptr, static_cast<std::size_t>(x.cols + 1) * sizeof(index)) == 0 &&
           (n == 0 || std::memcmp(x.rowidx, y.rowidx, static_cast<std::size_t>(n) * sizeof(index)) == 0);
}

status mtimes_sparse(const csc_in* a, const csc_in* b, index S, const index* colptr, const csc_out* c,
                     const run_opts& opts, const mtimes_plan* plan)
{
    if (S < 1) return {};
    // The first state's operands, checked unless the count did; the others must share their
    // patterns, which holds them to the same checks.
    const bool planned = plan && same_arrays(plan->a, a[0]) && same_arrays(plan->b, b[0]);
    if (!planned)
        if (status st = check_sparse_product(a[0], b[0], opts); !st) return st;
    for (index s = 1; s < S; s++) {
        if (!same_pattern(a[s], a[0])) return refuse({.kind = fault::none, .input = a[s].arg});
        if (!same_pattern(b[s], b[0])) return refuse({.kind = fault::none, .input = b[s].arg});
    }
    const index cols = b[0].cols;
    if (colptr[0] != 0) return bad_value(c[0].arg, 1, colptr[0], 0, 0, "the start of a column");
    for (index j = 0; j < cols; j++)
        if (colptr[j + 1] < colptr[j]) return bad_value(c[0].arg, j + 2, colptr[j + 1], colptr[j], c[0].room, "the end of a column");
    for (index s = 0; s < S; s++)
        if (c[s].room < colptr[cols]) return too_many(c[s].arg, c[s].room, "the product");
    operand oa, ob;
    columns_scratch ua, ub;
    if (S == 1 ? !one_state(a[0], ua, &oa) || !one_state(b[0], ub, &ob)
               : !union_of_states(a, S, ua, &oa) || !union_of_states(b, S, ub, &ob))
        return out_of_memory();
    for (index s = 0; s < S; s++) c[s].colptr[0] = 0;

    std::uint64_t terms = planned ? plan->terms : 0;
    row_blocks<worker> blocks(planned ? plan->split : split_columns(oa, ob, opts, &terms));
    const bool ahead = fetch_pays(ob);
    const std::uint64_t block_terms = terms / static_cast<std::uint64_t>(blocks.count());
    // fresh pages while there are blocks on threads; the one block a failure leaves takes the heap
    const auto get_scratch = [&](const row_block&, worker& w) { return w.alloc(oa.rows, S, blocks.count() > 1); };
    if (!blocks.alloc(get_scratch)) return out_of_memory();
    // Block k writes each C_s from the entry its first column starts at by the count; the blocks
    // are moved together after, where entries that summed to zero left gaps.
    scratch end_s;  // per block and state: the end of its walk's entries
    if (!end_s.alloc({blocks.count(), S}) && (blocks.count() == 1 || !blocks.one_block_only(get_scratch) || !end_s.alloc({1, S})))
        return out_of_memory();
    const int nb = blocks.count();
    index* end = end_s.data();
    if (status st = blocks.run([&](const row_block& blk, worker& w) {
            std::fill_n(w.at.data(), S, colptr[blk.first - 1]);
            stop_check stop(opts, blk.on_caller());
            touch(w.bits, block_terms), touch(w.top, block_terms), touch(w.hit, block_terms), touch(w.acc, block_terms);
            const status ended = ahead ? walk_sparse_any<true>(blk.first - 1, blk.last - 1, oa, ob, S, colptr, c, w, stop)
                                       : walk_sparse_any<false>(blk.first - 1, blk.last - 1, oa, ob, S, colptr, c, w, stop);
            std::copy(w.at.data(), w.at.data() + S, end + blk.k * S);
            return ended;
        });
        !st)
        return st;
    for (int k = 1; k < nb; k++) {
        const row_block blk = blocks.block(k);
        const index from = colptr[blk.first - 1];
        for (index s = 0; s < S; s++) {
            const index to = end[(k - 1) * S + s], len = end[k * S + s] - from;
            if (from != to) {
                std::memmove(c[s].rowidx + to, c[s].rowidx + from, static_cast<std::size_t>(len) * sizeof(index));
                std::memmove(c[s].x + to, c[s].x + from, static_cast<std::size_t>(len) * sizeof(double));
                for (index j = blk.first - 1; j < blk.last - 1; j++) c[s].colptr[j + 1] -= from - to;
            }
            end[k * S + s] = to + len;
        }
    }
    return {};
}

status mtimes_full(const csc_in& a, const csc_in& b, value_out c, const run_opts& opts, full_terms terms)
{
    if (status s = check_product(a, b, opts); !s) return s;
    index need = 0;
    if (mul_overflow(a.rows, b.cols, &need) || c.n < need) return too_many(c.arg, c.n, "the product");
    if (need == 0) return {};  // nothing to write, however many columns B has
    operand oa, ob;
    columns_scratch ua, ub;
    if (!one_state(a, ua, &oa) || !one_state(b, ub, &ob)) return out_of_memory();
    row_blocks<no_scratch> blocks(split_columns(oa, ob, opts));
    return blocks.run([&](const row_block& blk, no_scratch&) {
        stop_check stop(opts, blk.on_caller());
        switch (terms) {
        case full_terms::one: return walk_full<full_terms::one>(blk.first - 1, blk.last - 1, oa, ob, c, stop);
        case full_terms::every_of_b: return walk_full<full_terms::every_of_b>(blk.first - 1, blk.last - 1, oa, ob, c, stop);
        default: return walk_full<full_terms::sum>(blk.first - 1, blk.last - 1, oa, ob, c, stop);
        }
    });
}

status mtimes_scalar(const csc_in& z, const csc_in& m, const csc_out& c, const run_opts& opts)
{
    double s = 0;
    if (status st = scalar_of(z, &s); !st) return st;
    if (status st = check_csc(m); !st) return st;
    if (m.full()) return refuse({.kind = fault::none, .input = m.arg});
    if (c.room < m.colptr[m.cols]) return too_many(c.arg, c.room, "the product");
    stop_check stop(opts, true);
    index kept = 0;
    c.colptr[0] = 0;
    for (index j = 0; j < m.cols; j++) {
        const status st = each_entry(m.colptr[j], m.colptr[j + 1], stop, [&](index e) {
            const double v = value(m, e) * s;
            if (v != 0) c.rowidx[kept] = m.rowidx[e], c.x[kept++] = v;
        });
        if (!st) return st;
        c.colptr[j + 1] = kept;
        if (stop.spend(1)) return interrupted();
    }
    return {};
}

status mtimes_scalar_full(const csc_in& z, const csc_in& m, bool every, value_out c, const run_opts& opts)
{
    double s = 0;
    if (status st = scalar_of(z, &s); !st) return st;
    if (status st = check_csc(m); !st) return st;
    index need = 0;
    if (mul_overflow(m.rows, m.cols, &need) || c.n < need) return too_many(c.arg, c.n, "the product");
    stop_check stop(opts, true);
    if (m.full()) return each_entry(0, need, stop, [&](index e) { c.p[e] = value(m, e) * s; });
    if (every)
        if (status st = each_entry(0, need, stop, [&](index e) { c.p[e] = 0.0 * s; }); !st) return st;
    for (index j = 0; j < m.cols; j++) {
        double* col = c.p + j * m.rows;
        const status st = each_entry(m.colptr[j], m.colptr[j + 1], stop, [&](index e) { col[m.rowidx[e]] = value(m, e) * s; });
        if (!st) return st;
        if (stop.spend(1)) return interrupted();
    }
    return {};
}

}  // namespace spk
