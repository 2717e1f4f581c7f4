// mtimes_test: C = A*B on compressed columns against the host's product by its definition (term
// order sums, sorted columns, zero sums dropped), bit for bit, states one at a time against all
// at once, on 1..8 threads, full operands, and the operands' checks.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "tests/support/csc.h"
#include "core/mtimes.h"
#include "core/columns.h"

using i64 = spk::index;

namespace {

using support::csc;

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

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

// C's column pointers by the pattern: the rows each column's terms reach, counted by definition.
std::vector<i64> reference_count(const csc& a, const csc& b)
{
    std::vector<i64> cp{0};
    for (i64 j = 0; j < b.cols; j++) {
        std::vector<bool> hit(static_cast<std::size_t>(a.rows));
        for (i64 kb = b.colptr[j]; kb < b.colptr[j + 1]; kb++)
            for (i64 ka = a.colptr[b.rowidx[kb]]; ka < a.colptr[b.rowidx[kb] + 1]; ka++) hit[a.rowidx[ka]] = true;
        cp.push_back(cp.back() + std::count(hit.begin(), hit.end(), true));
    }
    return cp;
}

// As the gateway runs it: C's count, outputs of exactly that room (7s in it), then the values;
// states of one pattern at once, others one at a time; with planned, the count's plan handed to
// the fill.
result product(const std::vector<csc>& a, const std::vector<csc>& b, int threads, bool planned = true)
{
    const std::size_t S = a.size();
    std::vector<spk::csc_in> va, vb;
    for (std::size_t s = 0; s < S; s++) va.push_back(a[s].in(1)), vb.push_back(b[s].in(2));
    bool shared = true;
    for (std::size_t s = 1; s < S; s++) shared = shared && spk::same_pattern(va[s], va[0]) && spk::same_pattern(vb[s], vb[0]);
    const std::size_t group = shared ? S : 1;
    result r{{}, std::vector<csc>(S)};
    std::vector<spk::csc_out> out(S);
    for (std::size_t s0 = 0; s0 < S; s0 += group) {
        std::vector<i64> cp(static_cast<std::size_t>(b[s0].cols + 1), -7);
        spk::mtimes_plan plan;
        r.s = spk::mtimes_count(va[s0], vb[s0], cp.data(), spk::run_opts{threads}, &plan);
        if (!r.s) return r;
        for (std::size_t s = s0; s < s0 + group; s++) {
            csc& c = r.c[s];
            const auto room = static_cast<std::size_t>(cp.back());
            c = {a[s].rows, b[s].cols, std::vector<i64>(cp.size(), -7), std::vector<i64>(room, -7), std::vector<double>(room, -7)};
            out[s] = {c.colptr.data(), c.rowidx.data(), c.x.data(), cp.back(), 3};
        }
        r.s = spk::mtimes_sparse(va.data() + s0, vb.data() + s0, static_cast<i64>(group), cp.data(), out.data() + s0,
                                 spk::run_opts{threads}, planned ? &plan : nullptr);
        if (!r.s) return r;
    }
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
        for (int threads : {1, 2, 3, 8})
            for (bool planned : {true, false}) {
                const result r = product({a}, {b}, threads, planned);
                ASSERT_TRUE(r.s);
                expect_same(r.c[0], want, planned ? "one state, the count's plan" : "one state");
            }
    }
}

// A stencil's square (tridiagonal, 1 -2 1 that cancel in places), whose walk fetches nothing ahead.
TEST(Mtimes, AStencilsSquareMatchesTheHostsProduct)
{
    const lower_threshold small;
    csc t{300, 300, {0}, {}, {}};
    for (i64 j = 0; j < 300; j++) {
        for (i64 i = std::max<i64>(j - 1, 0); i <= std::min<i64>(j + 1, 299); i++) t.rowidx.push_back(i), t.x.push_back(i == j ? -2 : 1);
        t.colptr.push_back(static_cast<i64>(t.rowidx.size()));
    }
    const csc want = reference(t, t);
    for (int threads : {1, 3, 8}) {
        const result r = product({t}, {t}, threads);
        ASSERT_TRUE(r.s);
        expect_same(r.c[0], want, "a stencil's square");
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
            const result r = product(a, b, threads, threads == 4);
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
    std::vector<i64> count(3), cp(3), ri(3);
    ASSERT_TRUE(spk::mtimes_count(la, la, count.data()));
    EXPECT_EQ(count, (std::vector<i64>{0, 2, 3}));
    std::vector<double> x(3);
    const spk::csc_out out{cp.data(), ri.data(), x.data(), 3, 1};
    ASSERT_TRUE(spk::mtimes_sparse(&la, &la, 1, count.data(), &out));
    EXPECT_EQ(cp, (std::vector<i64>{0, 2, 3}));  // [1 0; 1 1]^2 = [1 0; 2 1]
    EXPECT_EQ(x, (std::vector<double>{1, 2, 1}));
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
    const std::vector<double> x(2, 1.0), x4(4, 1.0), one{2.0};
    const csc eye{2, 2, {0, 1, 2}, {0, 1}, {1, 1}};
    const spk::csc_in ok{2, 2, nullptr, nullptr, x4.data(), nullptr, 4, 1}, z{1, 1, nullptr, nullptr, one.data(), nullptr, 1, 1};
    std::vector<i64> cp(3), ri(4);
    std::vector<double> cx(4);
    const spk::csc_out c{cp.data(), ri.data(), cx.data(), 4, 3};
    // Every kernel checks B (input 2) before it reads it.
    const std::vector<std::pair<const char*, std::function<spk::status(const spk::csc_in&)>>> kernels{
        {"mtimes_terms", [&](const spk::csc_in& m) { i64 t = 0; return spk::mtimes_terms(ok, m, &t); }},
        {"mtimes_count", [&](const spk::csc_in& m) { return spk::mtimes_count(eye.in(1), m, cp.data()); }},
        {"mtimes_full", [&](const spk::csc_in& m) { return spk::mtimes_full(ok, m, {cx.data(), 4, 3}); }},
        {"mtimes_scalar", [&](const spk::csc_in& m) { return spk::mtimes_scalar(z, m, c); }},
        {"mtimes_scalar_full", [&](const spk::csc_in& m) { return spk::mtimes_scalar_full(z, m, true, {cx.data(), 4, 3}); }},
        // the count's plan of other operands does not stand in for the checks of these
        {"mtimes_sparse, another product's plan", [&](const spk::csc_in& m) {
             spk::mtimes_plan plan;
             std::vector<i64> count(3);
             if (!spk::mtimes_count(eye.in(1), eye.in(2), count.data(), {}, &plan)) return spk::status{};
             const spk::csc_in a = eye.in(1);
             return spk::mtimes_sparse(&a, &m, 1, count.data(), &c, {}, &plan);
         }},
    };
    for (const auto& [name, run] : kernels)
        for (const bad& b : cases) {
            SCOPED_TRACE(name);
            const spk::csc_in m{2, 2, b.colptr.data(), b.rowidx.data(), x.data(), nullptr, b.room, 2};
            const spk::status s = run(m);
            ASSERT_EQ(s.code, spk::status::bad_input) << b.what;
            EXPECT_EQ(s.why.input, 2);
            EXPECT_STREQ(s.why.what, b.what);
        }
}

// The checks run in pieces on threads: the fault refused is the one a single thread finds first,
// whichever piece holds it and whatever faults the pieces after it hold.
TEST(Mtimes, ThreadedChecksRefuseTheFirstFault)
{
    const lower_threshold small;
    struct bad {
        std::vector<std::pair<i64, i64>> rows;  // (entry, row stored there)
        i64 at;  // the entry refused, 1-based
    };
    const bad cases[] = {{{{0, 40}}, 1}, {{{99, -1}}, 100}, {{{57, 40}, {3, 40}}, 4}, {{{70, -2}, {90, 41}, {55, 40}}, 56}};
    // B: 40 x 20 with 5 entries a column, its row 8*j % 40 .. ; A: 40 x 40, the identity
    csc b{40, 20, {0}, {}, {}};
    for (i64 j = 0; j < 20; j++) {
        for (i64 t = 0; t < 5; t++) b.rowidx.push_back(t * 8 + j % 8), b.x.push_back(1);
        b.colptr.push_back(static_cast<i64>(b.rowidx.size()));
    }
    csc a{40, 40, {0}, {}, {}};
    for (i64 j = 0; j < 40; j++) a.rowidx.push_back(j), a.x.push_back(1), a.colptr.push_back(j + 1);
    for (const bad& c : cases)
        for (int threads : {1, 2, 3, 8})
            for (int input : {1, 2}) {
                csc ba = a, bb = b;
                for (const auto& [e, row] : c.rows) (input == 1 ? ba : bb).rowidx[static_cast<std::size_t>(e % (input == 1 ? 40 : 100))] = row;
                std::vector<i64> cp(21);
                const spk::status s = spk::mtimes_count(ba.in(1), bb.in(2), cp.data(), spk::run_opts{threads});
                ASSERT_EQ(s.code, spk::status::bad_input) << threads;
                EXPECT_EQ(s.why.input, input);
                EXPECT_STREQ(s.why.what, "a row of the matrix");
                const i64 first = input == 1 ? [&] {
                    i64 f = 40;
                    for (const auto& [e, row] : c.rows) f = std::min(f, e % 40);
                    return f + 1;
                }()
                                             : c.at;
                EXPECT_EQ(s.why.at, first) << threads << " threads, input " << input;
            }
}

TEST(Mtimes, CountIsTheRowsThePatternReachesOnEveryThreadCount)
{
    const lower_threshold small;
    std::mt19937_64 rng(5);
    const std::vector<double> cancel{1, -1};
    struct shape {
        i64 n, k, m;
        double p;
    };
    // empty; one entry of B a column (A's columns as they are); dense columns; sparse ones
    const shape shapes[] = {{0, 3, 2, 0.5}, {4, 0, 3, 0.5}, {30, 40, 1, 0.3}, {50, 1, 40, 0.8}, {64, 64, 64, 0.9},
                            {300, 40, 50, 0.02}};
    for (const shape& sh : shapes) {
        const csc a = random_csc(rng, sh.n, sh.k, sh.p, cancel), b = random_csc(rng, sh.k, sh.m, sh.p, cancel);
        const std::vector<i64> want = reference_count(a, b);
        for (int threads : {1, 2, 3, 8}) {
            std::vector<i64> cp(want.size(), -7);
            ASSERT_TRUE(spk::mtimes_count(a.in(1), b.in(2), cp.data(), spk::run_opts{threads}));
            EXPECT_EQ(cp, want) << sh.n << "x" << sh.k << "x" << sh.m << " on " << threads;
            const result r = product({a}, {b}, threads);  // outputs of that room exactly
            ASSERT_TRUE(r.s);
            expect_same(r.c[0], reference(a, b), "room of the count");
        }
    }
}

// A column whose rows are more than its room by the column pointers given is refused before a
// write past it, wherever it lies; so is a room shorter than the count, and states of another
// pattern in one walk.
TEST(Mtimes, ValuesNeverOutgrowTheRoomTheyAreGiven)
{
    const lower_threshold small;
    const csc a{3, 2, {0, 2, 3}, {0, 2, 1}, {1, 2, 3}};           // [1 0; 0 3; 2 0]
    const csc b{2, 3, {0, 2, 3, 5}, {0, 1, 0, 0, 1}, {1, 1, 1, 1, 1}};  // C's columns reach 3, 2, 3 rows
    const csc other{2, 3, {0, 1, 2, 3}, {0, 0, 1}, {1, 1, 1}};
    std::vector<i64> count(4);
    ASSERT_TRUE(spk::mtimes_count(a.in(1), b.in(2), count.data()));
    ASSERT_EQ(count, (std::vector<i64>{0, 3, 5, 8}));
    struct bad {
        const char* what;
        std::vector<i64> colptr;
        i64 room;
        spk::status::code_t code;
    };
    const bad cases[] = {
        {"the count", {0, 3, 5, 8}, 8, spk::status::ok},
        {"a first column short of one", {0, 2, 5, 8}, 8, spk::status::bad_input},
        {"a last column short of one", {0, 3, 5, 7}, 7, spk::status::bad_input},
        {"a room short of the count", {0, 3, 5, 8}, 7, spk::status::bad_input},
        {"pointers that decrease", {0, 3, 2, 8}, 8, spk::status::bad_input},
    };
    for (const bad& c : cases)
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(threads));
            std::vector<i64> cp(4), ri(static_cast<std::size_t>(c.room));  // exactly the room: a write past it faults
            std::vector<double> x(ri.size());
            const spk::csc_out out{cp.data(), ri.data(), x.data(), c.room, 3};
            const spk::csc_in ai = a.in(1), bi = b.in(2);
            EXPECT_EQ(spk::mtimes_sparse(&ai, &bi, 1, c.colptr.data(), &out, spk::run_opts{threads}).code, c.code);
        }
    const spk::csc_in as[2] = {a.in(1), a.in(1)}, bs[2] = {b.in(2), other.in(2)};
    std::vector<i64> cp(8), ri(16);
    std::vector<double> x(16);
    const spk::csc_out out[2] = {{cp.data(), ri.data(), x.data(), 8, 3}, {cp.data() + 4, ri.data() + 8, x.data() + 8, 8, 3}};
    const spk::status s = spk::mtimes_sparse(as, bs, 2, count.data(), out);
    EXPECT_EQ(s.code, spk::status::bad_input) << "states of another pattern";
    EXPECT_EQ(s.why.input, 2);
}

TEST(Mtimes, AOneByOneOperandMultipliesEveryEntry)
{
    // M = [1 0 -1e-200; 0 Inf NaN], its (2,1) an explicit zero, by columns as the host keeps it
    const csc m{2, 3, {0, 2, 3, 5}, {0, 1, 1, 0, 1}, {1, 0, INFINITY, -1e-200, NaN()}};
    const std::vector<double> dm{1, 0, 0, INFINITY, -1e-200, NAN};  // the full M
    const spk::csc_in fm{2, 3, nullptr, nullptr, dm.data(), nullptr, 6, 2};
    struct scalar {
        const char* what;
        csc z;
    };
    const scalar scalars[] = {
        {"2", {1, 1, {0, 1}, {0}, {2}}},      {"-1", {1, 1, {0, 1}, {0}, {-1}}},
        {"0", {1, 1, {0, 1}, {0}, {0}}},      {"no entry (0)", {1, 1, {0, 0}, {}, {}}},
        {"NaN", {1, 1, {0, 1}, {0}, {NaN()}}}, {"1e-200", {1, 1, {0, 1}, {0}, {1e-200}}},
    };
    for (const scalar& sc : scalars) {
        SCOPED_TRACE(sc.what);
        const double s = sc.z.x.empty() ? 0.0 : sc.z.x[0];
        // sparse: M's entries x*s where not exactly 0, in M's pattern
        csc want{2, 3, {0}, {}, {}};
        for (i64 j = 0; j < 3; j++) {
            for (i64 e = m.colptr[j]; e < m.colptr[j + 1]; e++)
                if (m.x[e] * s != 0) want.rowidx.push_back(m.rowidx[e]), want.x.push_back(m.x[e] * s);
            want.colptr.push_back(static_cast<i64>(want.rowidx.size()));
        }
        csc got{2, 3, std::vector<i64>(4, -7), std::vector<i64>(5, -7), std::vector<double>(5, -7)};
        for (const spk::csc_in& z : {sc.z.in(1), spk::csc_in{1, 1, nullptr, nullptr, sc.z.x.empty() ? nullptr : sc.z.x.data(), nullptr, 1, 1}}) {
            if (z.full() && sc.z.x.empty()) continue;  // a full 1-by-1 has its element
            ASSERT_TRUE(spk::mtimes_scalar(z, m.in(2), {got.colptr.data(), got.rowidx.data(), got.x.data(), 5, 3}));
            got.rowidx.resize(static_cast<std::size_t>(got.colptr.back()));
            got.x.resize(got.rowidx.size());
            expect_same(got, want, "sparse");
            got.rowidx.resize(5), got.x.resize(5);
            // full: every element of a full M, or of a sparse one with `every`; or the entries alone
            for (int every : {0, 1})
                for (const spk::csc_in& mm : {m.in(2), fm}) {
                    std::vector<double> c(6, 0.0);
                    ASSERT_TRUE(spk::mtimes_scalar_full(z, mm, every, {c.data(), 6, 3}));
                    for (std::size_t e = 0; e < 6; e++) {
                        const bool stored = e != 2;  // (1,2) holds no entry of the sparse M
                        const double w = mm.full() || every || stored ? dm[e] * s : 0.0;
                        EXPECT_TRUE(std::memcmp(&c[e], &w, sizeof w) == 0 || (std::isnan(c[e]) && std::isnan(w)))
                            << "element " << e << (mm.full() ? " of the full M" : " of the sparse M") << " every " << every
                            << ": " << c[e] << " for " << w;
                    }
                }
        }
    }
}
