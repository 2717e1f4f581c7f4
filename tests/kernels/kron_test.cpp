// kron_test: R = A*kron(B, C) with values against a plain loop in the documented order, its
// pattern against contract_pair_pattern, threads, the stop flag and the checks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/kron.h"
#include "core/multifactor.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using support::in;
using support::out;

namespace {

// Offsets are 1-based: row i holds entries rowptr[i-1] to rowptr[i]-1, and entry e keeps its S
// values together at vals[(e-1)*S]. With S = 2, entry 3 has vals[4] and vals[5].
struct csr {
    std::vector<i64> rowptr, colidx;  // colidx: E (B, C) or E-by-2 column-major (A)
    std::vector<double> vals;         // S-by-E
};

// A's entries are pairs (j1, j2), where j1 names a row of B and j2 a row of C, so B needs nj1 rows
// and C nj2. The columns of B run to nk1 and those of C to nk2. One S serves all three.
struct problem {
    i64 nrows, nj1, nj2, nk1, nk2, S;
    csr a, b, c;
};

// Random rows of `len` entries at most (repeats of a column allowed), `cols` index columns.
csr random_csr(std::mt19937_64& g, i64 rows, i64 len, std::vector<i64> ext, i64 S)
{
    csr m;
    m.rowptr.push_back(1);
    // Each index column is gathered on its own because colidx is column-major over the whole
    // matrix; the columns can only be joined once every row is drawn.
    std::vector<std::vector<i64>> idx(ext.size());
    for (i64 i = 0; i < rows; i++) {
        // The remainder runs from 0 to len, so empty rows turn up among the others.
        const i64 l = static_cast<i64>(g() % static_cast<std::uint64_t>(len + 1));
        for (i64 q = 0; q < l; q++)
            for (std::size_t c = 0; c < ext.size(); c++)
                idx[c].push_back(1 + static_cast<i64>(g() % static_cast<std::uint64_t>(ext[c])));
        m.rowptr.push_back(m.rowptr.back() + l);
    }
    for (auto& col : idx) m.colidx.insert(m.colidx.end(), col.begin(), col.end());
    std::uniform_real_distribution<double> u(-1, 1);
    for (i64 e = 0; e < S * (m.rowptr.back() - 1); e++) m.vals.push_back(u(g));
    return m;
}

problem random_problem(std::uint64_t seed, i64 nrows, i64 nj1, i64 nj2, i64 nk1, i64 nk2, i64 S, i64 len)
{
    // One generator feeds A, then B, then C. Reordering the draws, or adding one, changes the
    // problem that each seed stands for.
    std::mt19937_64 g(seed);
    problem p{nrows, nj1, nj2, nk1, nk2, S, {}, {}, {}};
    p.a = random_csr(g, nrows, len, {nj1, nj2}, S);
    p.b = random_csr(g, nj1, len, {nk1}, S);
    p.c = random_csr(g, nj2, len, {nk2}, S);
    return p;
}

spk::tensor_in view(const csr& m, i64 S, int arg)
{
    // Entries are counted from vals, since A's colidx has two elements an entry while B's and C's
    // have one. S must not be 0. The arg passed in is the input number of rowptr; colidx and vals
    // take the next two.
    const i64 nnz = static_cast<i64>(m.vals.size()) / S;
    return {in(m.rowptr, arg), in(m.colidx, arg + 1), nnz, in(m.vals, arg + 2), S};
}

struct result {
    std::vector<i64> rowptr, colidx;  // colidx nnz-by-2
    std::vector<double> vals;
    std::vector<i64> t_rowptr;        // the reference's T, for contract_pair_pattern
};

// The plain loop: T's row by first discovery, then R's, each sum from 0 in term order.
result reference(const problem& p)
{
    // T is keyed by (j1, k2) and R by (k1, k2). Say a row of A holds (1,1) and (1,2), and rows 1
    // and 2 of C each hold only column 3: T gets one entry (1,3) summing two products. If row 1 of
    // B then holds column 2 twice, R gets one entry (2,3) with two terms.
    result r;
    r.rowptr.push_back(1);
    r.t_rowptr.push_back(1);
    std::vector<i64> k1s, k2s;
    const i64 S = p.S, E = static_cast<i64>(p.a.colidx.size()) / 2;
    for (i64 i = 1; i <= p.nrows; i++) {
        // The maps only find a key's position; the lists keep the order of discovery. Walking the
        // maps instead would give sorted columns.
        std::map<std::pair<i64, i64>, std::size_t> tpos, rpos;
        std::vector<std::pair<i64, i64>> tl, rl;
        std::vector<double> tv, rv;
        for (i64 e = p.a.rowptr[i - 1]; e < p.a.rowptr[i]; e++) {
            const i64 j1 = p.a.colidx[e - 1], j2 = p.a.colidx[E + e - 1];
            for (i64 q = p.c.rowptr[j2 - 1]; q < p.c.rowptr[j2]; q++) {
                const std::pair<i64, i64> key{j1, p.c.colidx[q - 1]};
                // For a key already there, emplace changes nothing and returns the stored
                // position, so a repeat adds to its first slot. A new key gets the list's length
                // before the push, which is where it lands.
                auto [it, fresh] = tpos.emplace(key, tl.size());
                if (fresh) tl.push_back(key), tv.resize(tv.size() + S, 0.0);
                for (i64 s = 0; s < S; s++) tv[it->second * S + s] += p.a.vals[(e - 1) * S + s] * p.c.vals[(q - 1) * S + s];
            }
        }
        // This starts only when T's row is complete: each term of R is a finished sum of T times a
        // value of B. Multiplying the three factors term by term would round differently and break
        // the comparison by bits.
        for (std::size_t t = 0; t < tl.size(); t++) {
            const i64 j1 = tl[t].first;
            for (i64 q = p.b.rowptr[j1 - 1]; q < p.b.rowptr[j1]; q++) {
                const std::pair<i64, i64> key{p.b.colidx[q - 1], tl[t].second};
                auto [it, fresh] = rpos.emplace(key, rl.size());
                if (fresh) rl.push_back(key), rv.resize(rv.size() + S, 0.0);
                for (i64 s = 0; s < S; s++) rv[it->second * S + s] += tv[t * S + s] * p.b.vals[(q - 1) * S + s];
            }
        }
        // Columns k1 and k2 are kept apart across all rows and joined at the end, as colidx is
        // nnz-by-2 column-major.
        for (auto& k : rl) k1s.push_back(k.first), k2s.push_back(k.second);
        r.vals.insert(r.vals.end(), rv.begin(), rv.end());
        r.rowptr.push_back(r.rowptr.back() + static_cast<i64>(rl.size()));
        r.t_rowptr.push_back(r.t_rowptr.back() + static_cast<i64>(tl.size()));
    }
    r.colidx = k1s;
    r.colidx.insert(r.colidx.end(), k2s.begin(), k2s.end());
    return r;
}

// nj2 is not among the sizes passed; in a problem from random_problem it is the length of C's
// rowptr less one.
spk::pair_sizes sizes(const problem& p) { return {p.nrows, p.nj1, p.nk1, p.nk2}; }

// Both passes of the kernel, as the gateway runs them.
spk::status run(const problem& p, result* r, const spk::run_opts& opts = {})
{
    const spk::tensor_in a = view(p.a, p.S, 5), b = view(p.b, p.S, 8), c = view(p.c, p.S, 11);
    // The -7 can be neither an offset nor a column, so an element the kernel leaves unwritten
    // shows up in a comparison.
    r->rowptr.assign(static_cast<std::size_t>(p.nrows + 1), -7);
    // A refusal here returns before the second pass, with the colidx and vals of r left as they
    // were.
    if (spk::status s = spk::bond2_product_rowptr(sizes(p), a, b, c, out(r->rowptr, 5), opts); !s) return s;
    // The last offset is one past the last entry, so this is R's entry count; with no rows, rowptr
    // is the single element 1 and the count is 0.
    const i64 nnz = r->rowptr.back() - 1;
    r->colidx.assign(static_cast<std::size_t>(2 * nnz), -7);
    r->vals.assign(static_cast<std::size_t>(p.S * nnz), -7.0);
    return spk::bond2_product_fill(sizes(p), a, b, c, in(r->rowptr, 5), out(r->colidx, 6), out(r->vals, 7), opts);
}

// Comparing bytes tells 0.0 from -0.0 and accepts equal NaNs, neither of which == does. The empty
// case is settled first because data() may then be null, which memcmp does not allow.
bool same_bits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

struct shape {
    std::uint64_t seed;
    i64 nrows, nj1, nj2, nk1, nk2, S, len;
};
// The fields follow the arguments of random_problem. Seed 4 has all extents 1, so every term of a
// row falls on one entry; seed 6 has no rows at all.
const shape shapes[] = {
    {1, 1, 2, 2, 3, 3, 1, 3},       {2, 40, 7, 5, 6, 4, 2, 4},     {3, 200, 30, 20, 50, 40, 3, 6},
    {4, 100, 1, 1, 1, 1, 1, 5},     {5, 60, 100, 3, 2, 200, 1, 8}, {6, 0, 3, 3, 3, 3, 2, 3},
    {7, 500, 20, 20, 20, 20, 1, 10},
    // extents whose pairs do not pack into one word: the tables' wide slots
    {8, 50, 5, 5, i64{1} << 40, i64{1} << 40, 2, 5},
};

// Comparing colidx as it stands also fixes the order inside a row, which is that of first
// discovery and not sorted.
TEST(Kron, MatchesThePlainLoopBitForBit)
{
    for (const shape& sh : shapes) {
        const problem p = random_problem(sh.seed, sh.nrows, sh.nj1, sh.nj2, sh.nk1, sh.nk2, sh.S, sh.len);
        result got;
        ASSERT_TRUE(run(p, &got)) << "seed " << sh.seed;
        const result want = reference(p);
        EXPECT_EQ(got.rowptr, want.rowptr) << "seed " << sh.seed;
        EXPECT_EQ(got.colidx, want.colidx) << "seed " << sh.seed;
        EXPECT_TRUE(same_bits(got.vals, want.vals)) << "seed " << sh.seed;
    }
}

TEST(Kron, PatternIsThatOfContractPairPattern)
{
    for (const shape& sh : shapes) {
        if (sh.nk1 > 4096 || sh.nk2 > 4096) continue;  // its dense tables
        const problem p = random_problem(sh.seed, sh.nrows, sh.nj1, sh.nj2, sh.nk1, sh.nk2, sh.S, sh.len);
        result got;
        ASSERT_TRUE(run(p, &got));
        const result want = reference(p);
        // T's row offsets come from the reference, because contract_pair_pattern takes them as an
        // input and run does not return them. T's columns go to t, which needs room even though
        // only R's are compared.
        const i64 nnz_r = got.rowptr.back() - 1, nnz_t = want.t_rowptr.back() - 1;
        std::vector<i64> r(static_cast<std::size_t>(2 * nnz_r)), t(static_cast<std::size_t>(2 * nnz_t));
        const i64 E = static_cast<i64>(p.a.colidx.size()) / 2;
        // These views carry no values, so the entry count is given from colidx: half its length
        // for A, all of it for B and C.
        const spk::tensor_in a{in(p.a.rowptr), in(p.a.colidx), E, {}},
            b{in(p.b.rowptr), in(p.b.colidx), static_cast<i64>(p.b.colidx.size()), {}},
            c{in(p.c.rowptr), in(p.c.colidx), static_cast<i64>(p.c.colidx.size()), {}};
        ASSERT_TRUE(spk::contract_pair_pattern(sizes(p), a, b, c, {in(want.t_rowptr), out(t), nnz_t}, {out(r), nnz_r}));
        EXPECT_EQ(got.colidx, r) << "seed " << sh.seed;
    }
}

TEST(Kron, EveryThreadCountGivesTheSameBits)
{
    // The setting outlives the test, so the value found here is put back at the end.
    const i64 saved = spk::kron_threads_from;
    spk::kron_threads_from = 0;
    for (const shape& sh : shapes) {
        const problem p = random_problem(sh.seed, sh.nrows, sh.nj1, sh.nj2, sh.nk1, sh.nk2, sh.S, sh.len);
        result one;
        ASSERT_TRUE(run(p, &one));
        for (int threads : {2, 3, 8, 64}) {
            result many;
            ASSERT_TRUE(run(p, &many, {threads, nullptr}));
            EXPECT_EQ(many.rowptr, one.rowptr);
            EXPECT_EQ(many.colidx, one.colidx);
            EXPECT_TRUE(same_bits(many.vals, one.vals)) << threads << " threads, seed " << sh.seed;
        }
        // a fault in a late row is the one reported, whatever the count
        problem bad = p;
        if (!bad.c.colidx.empty()) {
            // One above the largest column allowed. The spoilt entry may sit in a row of C that A
            // never names, so the test asks that both runs agree, not that they fail.
            bad.c.colidx.back() = p.nk2 + 1;
            result r1, r8;
            const spk::status s1 = run(bad, &r1), s8 = run(bad, &r8, {8, nullptr});
            EXPECT_EQ(s1.code, s8.code);
            EXPECT_EQ(s1.why.at, s8.why.at);
            EXPECT_EQ(s1.why.input, s8.why.input);
        }
    }
    spk::kron_threads_from = saved;
}

bool stop_now() { return true; }

TEST(Kron, TheStopFlagEndsTheWalks)
{
    // one row of A, 2^11 entries on C's row of 2^12 columns: 2^23 candidates, two polls' worth
    const i64 e = 2048, k = 4096;
    problem p{1, 1, 1, 1, k, 1, {}, {}, {}};
    p.a.rowptr = {1, e + 1};
    // Both index columns are all 1, so every entry of A is the pair (1,1) and repeats the same k
    // columns of C. R's row therefore has k entries, each the sum of 2048 ones.
    p.a.colidx.assign(static_cast<std::size_t>(2 * e), 1);
    p.a.vals.assign(static_cast<std::size_t>(e), 1.0);
    p.b = {{1, 2}, {1}, {1.0}};
    p.c.rowptr = {1, k + 1};
    for (i64 q = 1; q <= k; q++) p.c.colidx.push_back(q), p.c.vals.push_back(1.0);
    spk::stop_flag flag;
    flag.poll = stop_now;
    result r;
    // run returns at the first pass that fails, so this alone does not show that the fill can be
    // stopped; the fill is called by itself further down for that.
    EXPECT_EQ(run(p, &r, {1, &flag}).code, spk::status::interrupted);
    // Cleared so that the fill below has to be stopped through the poll, not by a request left
    // from the run above.
    flag.requested = false;
    result whole;
    ASSERT_TRUE(run(p, &whole));
    ASSERT_EQ(whole.rowptr.back(), k + 1);
    const spk::tensor_in a = view(p.a, 1, 5), b = view(p.b, 1, 8), c = view(p.c, 1, 11);
    EXPECT_EQ(spk::bond2_product_fill(sizes(p), a, b, c, in(whole.rowptr, 5), out(whole.colidx, 6),
                                      out(whole.vals, 7), {1, &flag})
                  .code,
              spk::status::interrupted);
    // 2048 ones add up exactly. The interrupted fill was given the outputs of the whole run, and
    // the first value must still be the full sum after it.
    EXPECT_EQ(whole.vals[0], double(e));
}

TEST(Kron, ChecksNameTheInput)
{
    const problem good = random_problem(2, 40, 7, 5, 6, 4, 2, 4);
    struct bad_case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(problem&);
        spk::status::code_t code;
        // The input number as given to view: A has 5 to 7, B 8 to 10, C 11 to 13. A 0 means that
        // no input is checked.
        int input;
    };
    const bad_case cases[] = {
        {"states differ", [](problem& p) { p.c.vals.resize(p.c.vals.size() / 2); }, spk::status::states_differ, 0},
        {"j1 past nj1", [](problem& p) { p.nj1 = 1; }, spk::status::bad_input, 6},
        {"k1 past nk1", [](problem& p) { p.nk1 = 1; }, spk::status::bad_input, 9},
        {"k2 past nk2", [](problem& p) { p.nk2 = 0; }, spk::status::bad_input, 12},
        {"short a_rowptr", [](problem& p) { p.a.rowptr.pop_back(); }, spk::status::bad_input, 5},
        {"decreasing b_rowptr", [](problem& p) { p.b.rowptr[1] = p.b.rowptr.back() + 1; }, spk::status::bad_input, 8},
    };
    for (const bad_case& bc : cases) {
        // Each case spoils its own copy, so one breach cannot hide behind another.
        problem p = good;
        bc.spoil(p);
        // In the case of differing states, C's values were halved from two an entry to one.
        // Viewing them with S = 1 keeps the entry count right, so only the number of states is at
        // odds.
        const spk::tensor_in a = view(p.a, p.S, 5), b = view(p.b, p.S, 8),
                             c = view(p.c, bc.code == spk::status::states_differ ? 1 : p.S, 11);
        std::vector<i64> rowptr(static_cast<std::size_t>(p.nrows + 1));
        const spk::status s = spk::bond2_product_rowptr(sizes(p), a, b, c, out(rowptr, 5));
        EXPECT_EQ(s.code, bc.code) << bc.what;
        if (bc.input) {
            EXPECT_EQ(s.why.input, bc.input) << bc.what;
        }
    }
}

}  // namespace

namespace {

// R's outputs as a host makes them for the product family's driver: at a bound, then cut in
// place (in_place) or packed into outputs made anew; or (rooms false) at R's size alone.
struct vector_maker final : spk::product_maker {
    std::vector<i64> rowptr_r, colidx_r;
    std::vector<double> vals_r;
    // Moving a vector hands over its buffer, so pointers into the old room stay valid while the
    // new output is filled, even when this list itself grows.
    std::vector<std::vector<i64>> old_i;  // rooms, readable until the call ends
    std::vector<std::vector<double>> old_v;
    bool in_place, rooms;
    vector_maker(bool cut, bool room) : spk::product_maker({.cols = 2}), in_place(cut), rooms(room) {}
    spk::index_out rowptr(i64 rows) override { return make(rowptr_r, rows, 5); }
    spk::index_out columns(i64 len) override { return make(colidx_r, 2 * len, 6); }
    spk::value_out values(i64 states, i64 len) override { return make(vals_r, states * len, 7); }
    spk::index_out columns_at_bound(i64 len, bool* had) override
    {
        *had = rooms;
        return rooms ? columns(len) : spk::index_out{};
    }
    spk::value_out values_at_bound(i64 states, i64 len, bool* had) override
    {
        *had = rooms;
        return rooms ? values(states, len) : spk::value_out{};
    }
    spk::index_out columns_anew(i64 len) override
    {
        old_i.push_back(std::move(colidx_r));
        return columns(len);
    }
    spk::value_out values_anew(i64 states, i64 len) override
    {
        old_v.push_back(std::move(vals_r));
        return values(states, len);
    }
    void* cut(int k, i64 rows, i64 cols) override
    {
        // Shrinking a vector drops its tail and keeps its buffer, so whatever is to survive must
        // already lie in the first rows*cols elements. Here k = 2 is colidx and k = 3 the values;
        // any other k has nothing to cut.
        if (k == 2) return colidx_r.resize(static_cast<std::size_t>(rows * cols)), static_cast<void*>(colidx_r.data());
        if (k == 3) return vals_r.resize(static_cast<std::size_t>(rows * cols)), static_cast<void*>(vals_r.data());
        return nullptr;
    }
    bool cuts_in_place() const override { return in_place; }
    bool failed() const override { return false; }
    template <class T>
    auto make(std::vector<T>& v, i64 n, int arg) -> decltype(out(v, arg))
    {
        // As in run, the -7 exposes what is never written, including a tail of the room that the
        // cut or packing should have removed.
        v.assign(static_cast<std::size_t>(n), T(-7));
        return out(v, arg);
    }
};

}  // namespace

// The whole call by the driver (one walk at the bound, cut or packed; two walks where no room
// is had) gives the two passes' outputs bit for bit on every thread count, the same fault, and
// stops when asked.
TEST(Kron, TheDriversWalksGiveTheTwoPassesBits)
{
    const i64 saved = spk::kron_threads_from;
    spk::kron_threads_from = 0;
    for (const shape& sh : shapes) {
        problem p = random_problem(sh.seed, sh.nrows, sh.nj1, sh.nj2, sh.nk1, sh.nk2, sh.S, sh.len);
        // The sound problem goes first, because the fault is written into p itself and stays
        // there.
        for (bool fault : {false, true}) {
            if (fault && p.c.colidx.empty()) continue;
            if (fault) p.c.colidx.back() = p.nk2 + 1;
            result want;
            const spk::status s1 = run(p, &want);
            const spk::tensor_in a = view(p.a, p.S, 5), b = view(p.b, p.S, 8), c = view(p.c, p.S, 11);
            // Way 0 has rooms and packs into new outputs, way 1 has rooms and cuts them in place,
            // way 2 has no rooms.
            for (int how = 0; how < 3; how++)
                for (int threads : {1, 2, 3, 8}) {
                    SCOPED_TRACE("seed " + std::to_string(sh.seed) + ", way " + std::to_string(how) + ", " +
                                 std::to_string(threads) + " threads");
                    vector_maker m(how == 1, how < 2);
                    const spk::status s = spk::run_bond2_product(sizes(p), a, b, c, m, {threads, nullptr});
                    EXPECT_EQ(s.code, s1.code);
                    EXPECT_EQ(s.why.at, s1.why.at);
                    EXPECT_EQ(s.why.input, s1.why.input);
                    // After a fault only the status is compared; the outputs are not looked at.
                    if (!s1) continue;
                    EXPECT_EQ(m.rowptr_r, want.rowptr);
                    EXPECT_EQ(m.colidx_r, want.colidx);
                    EXPECT_TRUE(same_bits(m.vals_r, want.vals));
                }
        }
    }
    spk::kron_threads_from = saved;
    // one row of A, 2^11 entries on C's row of 2^12 columns: 2^23 candidates, two polls' worth
    const i64 e = 2048, k = 4096;
    problem p{1, 1, 1, 1, k, 1, {{1, e + 1}, std::vector<i64>(2 * e, 1), std::vector<double>(e, 1.0)}, {{1, 2}, {1}, {1.0}}, {}};
    p.c.rowptr = {1, k + 1};
    for (i64 q = 1; q <= k; q++) p.c.colidx.push_back(q), p.c.vals.push_back(1.0);
    spk::stop_flag flag;
    // The request stands before the call and no poll is set, so the walk has to notice the flag
    // itself.
    flag.requested = true;
    for (int how = 0; how < 3; how++) {
        vector_maker m(how == 1, how < 2);
        EXPECT_EQ(spk::run_bond2_product(sizes(p), view(p.a, p.S, 5), view(p.b, p.S, 8), view(p.c, p.S, 11), m, {1, &flag}).code,
                  spk::status::interrupted);
    }
}

// A row of A past a_colidx's entries, though inside its elements (two a pair), is refused
// before any pair is read.
TEST(Kron, ARowPastThePairsIsRefused)
{
    const problem p = random_problem(2, 1, 2, 2, 2, 2, 1, 2);
    // The row claims entries 1 and 2. Held against the two elements of pair it would fit; held
    // against the entry count of 1 it does not, and reading the second pair would run past the
    // array.
    const std::vector<i64> rowptr{1, 3}, pair{1, 2};  // one pair (1, 2); its row claims two
    const std::vector<double> vals{1.0, 1.0};
    const spk::tensor_in a{in(rowptr, 5), in(pair, 6), 1, in(vals, 7), 1};
    const spk::status s = spk::bond2_product_check(sizes(p), a, view(p.b, 1, 8), view(p.c, 1, 11));
    ASSERT_EQ(s.code, spk::status::bad_input);
    EXPECT_EQ(s.why.kind, spk::fault::bad_range);
    EXPECT_EQ(s.why.input, 5);
    // The fault names both sides: the offsets in input 5 and the colidx they overrun, input 6.
    EXPECT_EQ(s.why.other, 6);
}
