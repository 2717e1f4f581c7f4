// kron_test: bond2_product through the stand-in host: outputs' classes and shapes, the pattern
// of bond2_colidx given the counts, the states rule, SPK_THREADS giving the one-thread outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "host_util.h"

using hostutil::args;

namespace {

// Runs bond2_product on its worked example, on bad numbers of states and on one large random
// input. The large input is built once as 1-based arrays and run with one thread and with four,
// and the two results must agree byte for byte. The first result's last row pointer then gives the
// count that bond2_colidx needs, while the pointers of the intermediate T are counted in the test
// itself. The last comparison therefore checks the columns of two separate modules against each
// other.
const standin::module& kron() { return hostutil::plugin("bond2_product"); }

}  // namespace

TEST(KronHost, ClassesAndShapes)
{
    // The two low bits of u choose which inputs become uint64, so 0 to 3 covers the four
    // combinations. With u = 2 only the column indices change class, and only output 2 may follow
    // them.
    for (int u = 0; u < 4; u++) {
        args in = hostutil::example_args("bond2_product");
        if (u & 1) in.set(5, standin::uint64s({1, 3}, 2, 1));
        if (u & 2) in.set(6, standin::uint64s({1, 2, 2, 1}, 2, 2));
        const standin::outcome r = hostutil::call(kron(), 3, in);
        ASSERT_FALSE(r.raised) << r.id << " " << r.text;
        EXPECT_EQ(mxGetClassID(r.out[0].get()), (u & 1) ? mxUINT64_CLASS : mxINT64_CLASS);
        EXPECT_EQ(mxGetClassID(r.out[1].get()), (u & 2) ? mxUINT64_CLASS : mxINT64_CLASS);
        EXPECT_EQ(mxGetClassID(r.out[2].get()), mxDOUBLE_CLASS);
        // One row gives two row pointers, three result entries give a 3-by-2 index array, and one
        // state gives 1-by-3 values.
        const std::size_t shapes[3][2] = {{2, 1}, {3, 2}, {1, 3}};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(mxGetM(r.out[k].get()), shapes[k][0]);
            EXPECT_EQ(mxGetN(r.out[k].get()), shapes[k][1]);
        }
    }
}

TEST(KronHost, StatesRule)
{
    const char* text = "A.vals, B.vals and C.vals must have the same number of rows.";
    // The first three cases make one operand differ in turn. {0, 0, 0} has equal numbers of rows
    // and must still be refused, so equality alone does not satisfy the rule.
    const struct {
        std::size_t a, b, c;
    } cases[] = {{2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {0, 0, 0}, {2, 2, 0}};
    for (const auto& c : cases) {
        args in = hostutil::example_args("bond2_product");
        // The vector's length follows the row count while the columns stay at 2, 3 and 3. The
        // number of values per state thus still fits the example's entries, and the states are the
        // only thing wrong.
        in.set(7, standin::doubles(std::vector<double>(2 * c.a, 1.0), c.a, 2));
        in.set(10, standin::doubles(std::vector<double>(3 * c.b, 1.0), c.b, 3));
        in.set(13, standin::doubles(std::vector<double>(3 * c.c, 1.0), c.c, 3));
        const standin::outcome r = hostutil::call(kron(), 3, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, "spk:bond2_product:states");
        EXPECT_EQ(r.text, text);
    }
}

// A random R large enough for the threaded walks: bond2_colidx's pairs, and with SPK_THREADS=4
// the one-thread outputs.
TEST(KronHost, PatternOfBond2ColidxAndThreads)
{
    std::mt19937_64 rng(3);
    const std::int64_t n = 4000, nj = 50, nk = 60, per = 6;
    std::uniform_int_distribution<std::int64_t> j(1, nj), k(1, nk);
    std::vector<std::int64_t> rp{1}, ci1, ci2, brp{1}, bci, crp{1}, cci;
    std::vector<double> v, bv, cv;
    for (std::int64_t i = 0; i < n; i++) {
        // Indices are drawn with repeats allowed, so a row can hold the same pair twice. The comma
        // operator fixes the order of the draws from rng.
        for (std::int64_t e = 0; e < per; e++) ci1.push_back(j(rng)), ci2.push_back(j(rng)), v.push_back(0.5 + e);
        // Pointers are 1-based and one past the row's end: after the first row's six entries this
        // pushes 7.
        rp.push_back(static_cast<std::int64_t>(ci1.size()) + 1);
    }
    for (std::int64_t r = 0; r < nj; r++) {
        for (std::int64_t e = 0; e < per; e++) bci.push_back(k(rng)), bv.push_back(1.0 / (1 + e)), cci.push_back(k(rng)), cv.push_back(e - 2.5);
        brp.push_back(static_cast<std::int64_t>(bci.size()) + 1), crp.push_back(static_cast<std::int64_t>(cci.size()) + 1);
    }
    // The two index columns go one after the other, which is the column-major layout of an
    // entries-by-2 array.
    std::vector<std::int64_t> ci = ci1;
    ci.insert(ci.end(), ci2.begin(), ci2.end());
    args in;
    in.add(standin::int64s({n})).add(standin::int64s({nj})).add(standin::int64s({nk})).add(standin::int64s({nk}));
    in.add(standin::int64s(rp, rp.size(), 1)).add(standin::int64s(ci, ci1.size(), 2)).add(standin::doubles(v, 1, v.size()));
    in.add(standin::int64s(brp, brp.size(), 1)).add(standin::int64s(bci, bci.size(), 1)).add(standin::doubles(bv, 1, bv.size()));
    in.add(standin::int64s(crp, crp.size(), 1)).add(standin::int64s(cci, cci.size(), 1)).add(standin::doubles(cv, 1, cv.size()));
    std::vector<standin::outcome> r;
    for (const char* threads : {"1", "4"}) {
        setenv("SPK_THREADS", threads, 1);
        r.push_back(hostutil::call(kron(), 3, in));
        // Cleared before the assertion, because a failed ASSERT leaves the test at once and would
        // otherwise leave the setting to later tests.
        unsetenv("SPK_THREADS");
        ASSERT_FALSE(r.back().raised) << r.back().id << " " << r.back().text;
    }
    for (int o = 0; o < 3; o++) {
        const mxArray *a = r[0].out[o].get(), *b = r[1].out[o].get();
        ASSERT_EQ(mxGetNumberOfElements(a), mxGetNumberOfElements(b));
        // The outputs are int64 or double, both 8 bytes an element. Comparing bytes also catches a
        // last-bit difference in a sum, which a tolerance would hide.
        EXPECT_EQ(std::memcmp(mxGetData(a), mxGetData(b), mxGetNumberOfElements(a) * 8), 0) << "output " << o + 1;
    }
    // bond2_colidx with R's count and T's counts and pointers, from a first call that gives them
    const std::int64_t nnz_r = static_cast<const std::int64_t*>(mxGetData(r[0].out[0].get()))[n] - 1;
    // T's pointers: the distinct (j1, k2) of each row, counted by first discovery
    std::vector<std::int64_t> trp{1}, seen(static_cast<std::size_t>(nj * nk), 0);
    // Rows count from 1 because seen starts at 0: no slot then looks already visited by the first
    // row.
    for (std::int64_t i = 1; i <= n; i++) {
        std::int64_t cnt = 0;
        for (std::int64_t e = rp[i - 1]; e < rp[i]; e++)
            for (std::int64_t q = crp[ci2[e - 1] - 1]; q < crp[ci2[e - 1]]; q++) {
                // Each pair (j1, k2) has its own slot, row by row: with nk = 60, j1 = 2 and k2 = 3
                // give 60 + 3 - 1 = 62.
                std::int64_t& s = seen[static_cast<std::size_t>((ci1[e - 1] - 1) * nk + cci[q - 1] - 1)];
                // The slot keeps the last row that counted the pair, so a repeat within row i is
                // skipped and the table needs no clearing between rows.
                if (s != i) s = i, cnt++;
            }
        trp.push_back(trp.back() + cnt);
    }
    args pin;
    pin.add(standin::int64s({n})).add(standin::int64s({nj})).add(standin::int64s({nk})).add(standin::int64s({nk}));
    pin.add(standin::int64s(rp, rp.size(), 1)).add(standin::int64s(ci, ci1.size(), 2));
    pin.add(standin::int64s(brp, brp.size(), 1)).add(standin::int64s(bci, bci.size(), 1));
    pin.add(standin::int64s(crp, crp.size(), 1)).add(standin::int64s(cci, cci.size(), 1));
    // The last pointer is one more than T's number of entries, hence the subtraction.
    pin.add(standin::int64s({nnz_r})).add(standin::int64s({trp.back() - 1})).add(standin::int64s(trp, trp.size(), 1));
    const standin::outcome p = hostutil::call(hostutil::plugin("bond2_colidx"), 1, pin);
    ASSERT_FALSE(p.raised) << p.id << " " << p.text;
    ASSERT_EQ(mxGetNumberOfElements(p.out[0].get()), mxGetNumberOfElements(r[0].out[1].get()));
    // Each entry of R has two int64 indices, so 16 bytes.
    EXPECT_EQ(std::memcmp(mxGetData(p.out[0].get()), mxGetData(r[0].out[1].get()), 16 * static_cast<std::size_t>(nnz_r)), 0);
}
