// mtimes_test: C = A*B on compressed columns against the host's product by its definition (term
// order sums, sorted columns, zero sums dropped), bit for bit, states one at a time against all
// at once, on 1..8 threads, full operands, and the operands' checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/csc.h"
#include "core/mtimes.h"
#include "core/columns.h"

using i64 = spk::index;

namespace {

using support::csc;

// rows x cols with each element stored with probability p, values from vals (cycled at random).
csc random_csc(std::mt19937_64& rng, i64 rows, i64 cols, double p, const std::vector<double>& vals)
{
    csc m{rows, cols, {0}, {}, {}};
    std::bernoulli_distribution keep(p);
    std::uniform_int_distribution<std::size_t> pick(0, vals.size() - 1);
    for (i64 j = 0; j < cols; j++) {
        for (i64 i = 0; i < rows; i++)
            if (keep(rng)) m.rowidx.push_back(i), m.x.push_back(vals[pick(rng)]);
        m.colptr.push_back(static_cast<i64>(m.rowidx.size()));
    }
    return m;
}

// The host's product by its definition.
csc reference(const csc& a, const csc& b)
{
    csc c{a.rows, b.cols, {0}, {}, {}};
    std::vector<double> acc(static_cast<std::size_t>(a.rows));
    std::vector<bool> hit(static_cast<std::size_t>(a.rows));
    for (i64 j = 0; j < b.cols; j++) {
        std::fill(acc.begin(), acc.end(), 0.0);
        std::fill(hit.begin(), hit.end(), false);
        for (i64 kb = b.colptr[j]; kb < b.colptr[j + 1]; kb++) {
            const i64 r = b.rowidx[kb];
            for (i64 ka = a.colptr[r]; ka < a.colptr[r + 1]; ka++)
                acc[a.rowidx[ka]] += b.x[kb] * a.x[ka], hit[a.rowidx[ka]] = true;
        }
        for (i64 i = 0; i < a.rows; i++)
            if (hit[i] && acc[i] != 0) c.rowidx.push_back(i), c.x.push_back(acc[i]);
        c.colptr.push_back(static_cast<i64>(c.rowidx.size()));
    }
    return c;
}

struct result {
    spk::status s;
    std::vector<csc> c;
};

result product(const std::vector<csc>& a, const std::vector<csc>& b, int threads)
{
    const std::size_t S = a.size();
    std::vector<spk::csc_in> va, vb;
    for (std::size_t s = 0; s < S; s++) va.push_back(a[s].in(1)), vb.push_back(b[s].in(2));
    result r{{}, std::vector<csc>(S)};
    std::vector<spk::csc_out> out(S);
    for (std::size_t s = 0; s < S; s++) {
        i64 terms = 0;
        r.s = spk::mtimes_terms(va[s], vb[s], &terms);
        if (!r.s) return r;
        csc& c = r.c[s];
        c = {a[s].rows, b[s].cols, std::vector<i64>(static_cast<std::size_t>(b[s].cols + 1), -7),
             std::vector<i64>(static_cast<std::size_t>(terms), -7), std::vector<double>(static_cast<std::size_t>(terms), -7)};
        out[s] = {c.colptr.data(), c.rowidx.data(), c.x.data(), terms, 1};
    }
    r.s = spk::mtimes_sparse(va.data(), vb.data(), static_cast<i64>(S), out.data(), spk::run_opts{threads});
    for (csc& c : r.c) {  // the entries past C's are the output's room
        c.rowidx.resize(static_cast<std::size_t>(c.colptr.back()));
        c.x.resize(c.rowidx.size());
    }
    return r;
}

void expect_same(const csc& got, const csc& want, const char* what)
{
    EXPECT_EQ(got.colptr, want.colptr) << what;
    EXPECT_EQ(got.rowidx, want.rowidx) << what;
    ASSERT_EQ(got.x.size(), want.x.size()) << what;
    // Bit for bit; a NaN's sign and payload depend on which operand the compiler puts first, so any
    // NaN matches any NaN (as the host's isequaln has it).
    for (std::size_t e = 0; e < got.x.size(); e++)
        if (!(std::isnan(got.x[e]) && std::isnan(want.x[e]))) {
            EXPECT_EQ(0, std::memcmp(&got.x[e], &want.x[e], sizeof(double))) << what << ": entry " << e;
        }
}

struct lower_threshold {
    i64 saved = spk::mtimes_threads_from;
    lower_threshold() { spk::mtimes_threads_from = 1; }
    ~lower_threshold() { spk::mtimes_threads_from = saved; }
};

}  // namespace

TEST(Mtimes, MatchesTheHostsProductOnEveryThreadCount)
{
    const lower_threshold small;
    std::mt19937_64 rng(7);
    // Values that cancel (1, -1), overflow to Inf and make NaN from Inf - Inf.
    const std::vector<double> plain{0.5, -1.25, 3, 1e-3}, cancel{1, -1, 2, -2}, wild{1, -1, INFINITY, -INFINITY, NAN};
    struct shape {
        i64 n, k, m;
        double p;
        const std::vector<double>* vals;
    };
    const shape shapes[] = {{0, 0, 0, 0.5, &plain},  {3, 0, 4, 0.5, &plain},   {1, 1, 1, 1.0, &cancel},
                            {40, 30, 20, 0.1, &plain}, {50, 50, 50, 0.2, &cancel}, {30, 40, 60, 0.15, &wild},
                            {200, 5, 200, 0.5, &cancel}, {64, 64, 64, 0.9, &plain}};
    for (const shape& sh : shapes) {
        const csc a = random_csc(rng, sh.n, sh.k, sh.p, *sh.vals), b = random_csc(rng, sh.k, sh.m, sh.p, *sh.vals);
        const csc want = reference(a, b);
        for (int threads : {1, 2, 3, 8}) {
            const result r = product({a}, {b}, threads);
            ASSERT_TRUE(r.s);
            expect_same(r.c[0], want, "one state");
        }
    }
}

TEST(Mtimes, StatesAtOnceAreEachStatesOwnProduct)
{
    const lower_threshold small;
    std::mt19937_64 rng(11);
    const std::vector<double> vals{1, -1, 2, INFINITY};
    for (int shared : {0, 1}) {
        std::vector<csc> a, b;
        for (int s = 0; s < 3; s++) {
            // Own patterns: an Inf in one state meets no stored zero of another.
            a.push_back(shared && s > 0 ? a[0] : random_csc(rng, 30, 25, 0.15, vals));
            b.push_back(shared && s > 0 ? b[0] : random_csc(rng, 25, 35, 0.15, vals));
            if (shared && s > 0) a[s].x[0] = -a[s].x[0], b[s].x[1] *= 2;
        }
        for (int threads : {1, 4}) {
            const result r = product(a, b, threads);
            ASSERT_TRUE(r.s);
            for (int s = 0; s < 3; s++) expect_same(r.c[s], reference(a[s], b[s]), shared ? "shared pattern" : "own patterns");
        }
    }
}

TEST(Mtimes, FullOperandsTakePartWithEveryElement)
{
    const lower_threshold small;
    // A sparse with an Inf, B full with zeros: the host's loops make Inf*0 = NaN.
    const csc a{2, 2, {0, 1, 3}, {0, 0, 1}, {1, INFINITY, 1}};
    const std::vector<double> bf{0, 0, 0, 2};  // [0 0; 0 2]
    const spk::csc_in fb{2, 2, nullptr, nullptr, bf.data(), nullptr, 4, 2};
    for (int threads : {1, 2}) {
        std::vector<double> c(4, 0.0);
        ASSERT_TRUE(spk::mtimes_full(a.in(), fb, {c.data(), 4, 1}, spk::run_opts{threads}));
        EXPECT_TRUE(std::isnan(c[0]));  // 1*0 + Inf*0
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(c[2], INFINITY);  // 1*0 + Inf*2
        EXPECT_EQ(c[3], 2);
    }
    // Full times full: a plain triple loop.
    const std::vector<double> af{1, 3, 2, 4};  // [1 2; 3 4]
    const spk::csc_in fa{2, 2, nullptr, nullptr, af.data(), nullptr, 4, 1};
    std::vector<double> c(4, 0.0);
    ASSERT_TRUE(spk::mtimes_full(fa, fb, {c.data(), 4, 1}));
    EXPECT_EQ(c, (std::vector<double>{0, 0, 4, 8}));
}

TEST(Mtimes, LogicalValuesCountAsDoubles)
{
    const csc a{2, 2, {0, 2, 3}, {0, 1, 1}, {}};
    const std::vector<unsigned char> l{1, 1, 1};
    const spk::csc_in la{2, 2, a.colptr.data(), a.rowidx.data(), nullptr, l.data(), 3, 1};
    i64 terms = 0;
    ASSERT_TRUE(spk::mtimes_terms(la, la, &terms));
    EXPECT_EQ(terms, 4);
    std::vector<i64> cp(3), ri(4);
    std::vector<double> x(4);
    const spk::csc_out out{cp.data(), ri.data(), x.data(), 4, 1};
    ASSERT_TRUE(spk::mtimes_sparse(&la, &la, 1, &out));
    EXPECT_EQ(cp, (std::vector<i64>{0, 2, 3}));  // [1 0; 1 1]^2 = [1 0; 2 1]
    EXPECT_EQ(std::vector<double>(x.begin(), x.begin() + 3), (std::vector<double>{1, 2, 1}));
}

TEST(Mtimes, MalformedOperandsAreRefused)
{
    struct bad {
        std::vector<i64> colptr, rowidx;
        i64 room;
        const char* what;
    };
    const bad cases[] = {
        {{1, 1, 2}, {0, 1}, 2, "the start of a column"},
        {{0, 2, 1}, {0, 1}, 2, "the end of a column"},
        {{0, 1, 3}, {0, 1}, 2, "the end of a column"},  // past the arrays
        {{0, 1, 2}, {0, 2}, 2, "a row of the matrix"},
        {{0, 1, 2}, {-1, 0}, 2, "a row of the matrix"},
    };
    for (const bad& c : cases) {
        const std::vector<double> x(2, 1.0), x4(4, 1.0);
        const spk::csc_in m{2, 2, c.colptr.data(), c.rowidx.data(), x.data(), nullptr, c.room, 2};
        const spk::csc_in ok{2, 2, nullptr, nullptr, x4.data(), nullptr, 4, 1};
        i64 terms = 0;
        const spk::status s = spk::mtimes_terms(ok, m, &terms);
        ASSERT_EQ(s.code, spk::status::bad_input) << c.what;
        EXPECT_EQ(s.why.input, 2);
        EXPECT_STREQ(s.why.what, c.what);
    }
}
