// pattern_fuzz.cpp: fuzz target of the symbolic passes of C = A*B, plain and on B's pointer grid.
//
// Input: mode byte (bit 0: grid; bits 1-2: threads - 1), n, m, rowptrA, colidxA, then rowptrB or (rows of B, nblk,
// blkptrB of rows x (nblk+1)), colidxB, and the lengths of the outputs. nblk is a byte (-1..3),
// or, for B of no rows and a byte of 0x80 and above, the number that follows it. The views are built as
// the gateway frame builds them from host arrays, stamped with the plug-ins' input positions.
// A call the kernel accepts is checked against the plain references; a call that a plain walk
// finds entirely in range (and whose outputs have room) must be accepted. Every pass also runs on
// 1..4 threads, with no work too small for them, and must give the one-thread status and output.
#include <algorithm>
#include <optional>

#include "core/pattern.h"
#include "fuzz_bytes.h"
#include "tests/support/grid_reference.h"

FZ_SANITIZER_OPTIONS

namespace {

using fz::index;
using vec = std::vector<index>;
constexpr index sentinel = -7777;  // what the outputs hold before a pass, which writes them whole
constexpr index marker_limit = 1 << 20;  // up to here a marker array is surely allocated

spk::tensor_in tensor(const vec& rowptr, const vec& colidx, int rowptr_arg)
{
    return {fz::in(rowptr, rowptr_arg), fz::in(colidx, rowptr_arg + 1),
            static_cast<index>(colidx.size()), {}, 0};
}
spk::index_out out(vec& v, int sized_by) { return fz::out(v, sized_by); }

int threads = 1;  // of the second run of every pass

bool same(const spk::status& s, const spk::status& t)
{
    return s.code == t.code && s.why.kind == t.why.kind && s.why.input == t.why.input && s.why.other == t.why.other &&
           s.why.at == t.why.at && s.why.value == t.why.value && s.why.lo == t.why.lo && s.why.hi == t.why.hi &&
           s.why.need == t.why.need;
}

// pass(output, opts) on one thread into v, and on `threads` into a copy of v: the same status,
// and the same output when it succeeds.
template <class Pass>
spk::status on_threads(Pass pass, vec& v, int sized_by)
{
    vec w = v;
    const spk::status s = pass(out(v, sized_by), spk::run_opts{1});
    const spk::status t = pass(out(w, sized_by), spk::run_opts{threads});
    FZ_CHECK(same(s, t));
    if (s) FZ_CHECK(v == w);
    return s;
}

bool in_array(index first, index end, std::size_t len)  // entries first .. end-1 of len
{
    return first >= 1 && end - 1 <= static_cast<index>(len);
}

// A's rows 1..n inside colidxA (and rowptrA long enough), or nothing when something is out.
std::optional<ref::csr> left(index n, const vec& ap, const vec& aj)
{
    if (n < 0 || ap.size() < static_cast<std::size_t>(n) + 1) return {};
    for (index i = 1; i <= n; i++)
        if (ap[i] > ap[i - 1] && !in_array(ap[i - 1], ap[i], aj.size())) return {};
    return ref::csr{vec(ap.begin(), ap.begin() + n + 1), aj};
}

// Every row of B that A reaches: in range, its entries inside colidxB, its columns in 1..m.
// block(j) lists the (first, end) ranges of row j that are walked.
template <class Blocks>
bool reached_in_range(const ref::csr& a, index rows_b, index m, const vec& bj, Blocks blocks)
{
    for (index i = 0; i < a.rows(); i++)
        for (index p = a.rowptr[i]; p < a.rowptr[i + 1]; p++) {
            const index j = a.colidx[p - 1];
            if (j < 1 || j > rows_b) return false;
            for (auto [qa, qe] : blocks(j)) {
                if (qe <= qa) continue;
                if (!in_array(qa, qe, bj.size())) return false;
                for (index q = qa; q < qe; q++)
                    if (bj[q - 1] < 1 || bj[q - 1] > m) return false;
            }
        }
    return true;
}

void check_plain(fz::reader& r)
{
    const index n = r.i(), m = r.i();
    const vec ap = r.ints(12), aj = r.ints(24), bp = r.ints(12), bj = r.ints(24);
    vec cp(r.len(16), sentinel), cj(r.len(40), sentinel);

    const auto a = left(n, ap, aj);
    const index rows_b = bp.empty() ? 0 : static_cast<index>(bp.size()) - 1;
    const bool valid = a && reached_in_range(*a, rows_b, m, bj, [&](index j) {
        return std::vector<std::pair<index, index>>{{bp[j - 1], bp[j]}};
    });
    const bool can_alloc = m <= marker_limit;

    const spk::tensor_in av = tensor(ap, aj, 3), bv = tensor(bp, bj, 5);
    const spk::status s = on_threads(
        [&](spk::index_out o, const spk::run_opts& opts) { return spk::bond1_rowptr(n, m, av, bv, o, opts); }, cp, 3);
    if (valid && can_alloc && cp.size() >= static_cast<std::size_t>(n) + 1) FZ_CHECK(s);
    if (s) {
        FZ_CHECK(n < 0 || valid);
        const index last = cp.back();
        if (n < 0) {
            FZ_CHECK(last == 1);
        } else {
            const ref::csr c = ref::product(*a, ref::csr{bp, bj});
            for (index i = 0; i < n; i++) FZ_CHECK(cp[i] == c.rowptr[i]);
            for (index i = 1; i < n; i++) FZ_CHECK(cp[i] >= cp[i - 1]);
            FZ_CHECK(last == c.rowptr[n] && (n == 0 || last >= cp[n - 1]));
            for (std::size_t k = n; k + 1 < cp.size(); k++) FZ_CHECK(cp[k] == 0);
        }
    }

    const spk::status t = on_threads(
        [&](spk::index_out o, const spk::run_opts& opts) { return spk::bond1_colidx(n, m, av, bv, o, opts); }, cj, 7);
    if (!valid) FZ_CHECK(!t || n < 0);
    if (valid) {
        const ref::csr c = ref::product(*a, ref::csr{bp, bj});
        const std::size_t nnz = c.colidx.size();
        if (can_alloc && nnz <= cj.size()) FZ_CHECK(t);
        if (t) {
            FZ_CHECK(nnz <= cj.size());
            FZ_CHECK(std::equal(c.colidx.begin(), c.colidx.end(), cj.begin()));
            FZ_CHECK(std::all_of(cj.begin() + nnz, cj.end(), [](index x) { return x == 0; }));
            // no column twice in a row, by C's own row pointers
            for (index i = 0; i < n; i++) {
                vec row(cj.begin() + (c.rowptr[i] - 1), cj.begin() + (c.rowptr[i + 1] - 1));
                std::sort(row.begin(), row.end());
                FZ_CHECK(std::adjacent_find(row.begin(), row.end()) == row.end());
            }
            // the plain marker loop, which trusts its input, gives the same on what they accept
            if (m <= marker_limit) {
                vec cp2(static_cast<std::size_t>(n) + 1), cj2(nnz);
                ref::marker_rowptr(m, *a, ref::csr{bp, bj}, cp2.data());
                ref::marker_colidx(m, *a, ref::csr{bp, bj}, cj2.data());
                FZ_CHECK(cp2 == c.rowptr);
                FZ_CHECK(std::equal(cj2.begin(), cj2.end(), cj.begin()));
            }
        }
    }
}

void check_grid(fz::reader& r)
{
    const index n = r.i(), m = r.i();
    const vec ap = r.ints(12), aj = r.ints(24);
    // blkptrB is rows_b x (nblk+1), nblk+1 >= 0 columns; a grid of no rows may have a number of
    // blocks as large as any size (a 0-by-2^40 grid holds nothing)
    const index rows_b = r.byte() % 6, nblk_byte = r.byte();
    const index nblk = rows_b == 0 && nblk_byte >= 0x80 ? std::max<index>(std::min<index>(r.i(), INT64_MAX - 1), -1)
                                                        : nblk_byte % 5 - 1;
    vec bp(static_cast<std::size_t>(rows_b * (nblk + 1)));
    for (auto& x : bp) x = r.i();
    const vec bj = r.ints(24);
    // C's grid as the gateway creates it: some rows by nblk+1 columns (none when that is too many)
    const std::size_t rows_cp = r.len(6);
    vec cp(nblk <= 64 ? rows_cp * static_cast<std::size_t>(nblk + 1) : 0, sentinel), cj(r.len(40), sentinel);

    // With nblk = 0 nothing of A but its row pointers is read.
    const bool ap_ok = n >= 0 && ap.size() >= static_cast<std::size_t>(n) + 1;
    const auto a = nblk == 0 && ap_ok ? ref::csr{vec(ap.begin(), ap.begin() + n + 1), aj} : left(n, ap, aj);
    const bool valid = a && nblk >= 0 &&
                       (nblk == 0 || reached_in_range(*a, rows_b, m, bj, [&](index j) {
                            std::vector<std::pair<index, index>> blocks;
                            for (index c = 1; c <= nblk; c++)
                                blocks.push_back({bp[(c - 1) * rows_b + j - 1], bp[c * rows_b + j - 1]});
                            return blocks;
                        }));
    const bool can_alloc = m <= marker_limit;
    std::optional<ref::gcsr> c;
    if (valid && nblk <= 64) c = ref::grid_product(*a, ref::gcsr{rows_b, nblk, bp, bj});
    const index rows_c = nblk >= 0 ? static_cast<index>(cp.size() / (static_cast<std::uint64_t>(nblk) + 1)) : 0;
    const index cols_c = rows_c > 0 ? nblk + 1 : 0;  // columns of C's grid that lie in the output

    const spk::tensor_in av = tensor(ap, aj, 3);
    const spk::grid_in bv{fz::in(bp, 5), rows_b, nblk, fz::in(bj, 6)};
    const spk::status s = on_threads(
        [&](spk::index_out o, const spk::run_opts& opts) { return spk::bond1_rowptr_grid(n, m, av, bv, o, opts); },
        cp, 3);
    if (valid && can_alloc && rows_c >= n) FZ_CHECK(s);
    if (s) FZ_CHECK(n <= 0 || valid);
    if (s && nblk <= 64) {
        for (index i = 1; i <= n; i++) {
            for (index k = 1; k <= cols_c; k++) FZ_CHECK(cp[(k - 1) * rows_c + i - 1] == c->at(i, k));
            for (index k = 2; k <= cols_c; k++)  // blocks follow one another without gaps
                FZ_CHECK(cp[(k - 1) * rows_c + i - 1] >= cp[(k - 2) * rows_c + i - 1]);
            FZ_CHECK(cp[i - 1] == (i == 1 ? 1 : cp[nblk * rows_c + i - 2]));
        }
        for (index k = 1; k <= cols_c; k++)  // rows past n are zeroed
            for (index i = std::max<index>(n, 0) + 1; i <= rows_c; i++) FZ_CHECK(cp[(k - 1) * rows_c + i - 1] == 0);
        for (std::size_t e = static_cast<std::size_t>(rows_c * cols_c); e < cp.size(); e++) FZ_CHECK(cp[e] == 0);
    }

    const spk::status t = on_threads(
        [&](spk::index_out o, const spk::run_opts& opts) { return spk::bond1_colidx_grid(n, m, av, bv, o, opts); },
        cj, 7);
    if (t) FZ_CHECK(n <= 0 || nblk <= 0 || valid);
    if (!c) return;
    const std::size_t nnz = c->colidx.size();
    if (can_alloc && nnz <= cj.size()) FZ_CHECK(t);
    if (!t) return;
    FZ_CHECK(nnz <= cj.size());
    FZ_CHECK(std::equal(c->colidx.begin(), c->colidx.end(), cj.begin()));
    FZ_CHECK(std::all_of(cj.begin() + nnz, cj.end(), [](index x) { return x == 0; }));
    for (index i = 1; i <= n; i++)  // no column twice in a block, by the reference grid
        for (index k = 1; k <= nblk; k++) {
            vec blk(cj.begin() + (c->at(i, k) - 1), cj.begin() + (c->at(i, k + 1) - 1));
            std::sort(blk.begin(), blk.end());
            FZ_CHECK(std::adjacent_find(blk.begin(), blk.end()) == blk.end());
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fz::reader r{data, size};
    const std::uint8_t mode = r.byte();
    threads = 1 + (mode >> 1 & 3);
    spk::pattern_threads_from = 0;
    if (mode & 1)
        check_grid(r);
    else
        check_plain(r);
    return 0;
}
