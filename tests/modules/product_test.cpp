// product_test: bond1_product through the stand-in host: outputs' classes and shapes, uint64
// inputs, the states rule, SPK_THREADS giving the one-thread outputs, and the one rule by which
// every back end's frame reads SPK_THREADS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <cstring>
#include <random>

#include "gateway/frame.h"
#include "host_util.h"

using hostutil::args;

namespace {

// Checks bond1_product on its worked example with index classes and numbers of states varied, then
// on a large random matrix multiplied by itself. That product runs once with SPK_THREADS at 1 and
// once at 4, and the outputs must be the same bytes. The last test calls the parser of that
// variable directly, without a module, so that the texts it accepts can be listed one by one.
const standin::module& product() { return hostutil::plugin("bond1_product"); }

}  // namespace

TEST(ProductHost, ClassesAndShapes)
{
    const struct {
        bool u_rowptr, u_colidx;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        args in = hostutil::example_args("bond1_product");
        // Only the class is varied: two rows of two and one entries, as uint64. The first
        // operand's pointers and indices are replaced separately, to show that each output's class
        // follows its own input.
        if (c.u_rowptr) in.set(3, standin::uint64s({1, 3, 4}, 3, 1));
        if (c.u_colidx) in.set(4, standin::uint64s({1, 2, 1}, 3, 1));
        const standin::outcome r = hostutil::call(product(), 3, in);
        ASSERT_FALSE(r.raised) << r.id << " " << r.text;
        EXPECT_EQ(mxGetClassID(r.out[0].get()), c.u_rowptr ? mxUINT64_CLASS : mxINT64_CLASS);
        EXPECT_EQ(mxGetClassID(r.out[1].get()), c.u_colidx ? mxUINT64_CLASS : mxINT64_CLASS);
        EXPECT_EQ(mxGetClassID(r.out[2].get()), mxDOUBLE_CLASS);
        // Two rows give three pointers, and four result entries in two states give 2-by-4 values.
        const std::size_t shapes[3][2] = {{3, 1}, {4, 1}, {2, 4}};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(mxGetM(r.out[k].get()), shapes[k][0]);
            EXPECT_EQ(mxGetN(r.out[k].get()), shapes[k][1]);
        }
    }
}

TEST(ProductHost, StatesRule)
{
    // {0, 0} agrees in its number of rows and must still be refused, because at least one state is
    // needed.
    const struct {
        std::size_t rows_a, rows_b;
    } cases[] = {{2, 1}, {1, 2}, {2, 3}, {0, 0}, {0, 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows_a << " and " << c.rows_b << " states");
        args in = hostutil::example_args("bond1_product");
        // The three columns are kept even with 0 rows, so the values still match the entries and
        // only the number of states is at fault.
        in.set(5, standin::doubles(std::vector<double>(c.rows_a * 3, 1), c.rows_a, 3));
        in.set(8, standin::doubles(std::vector<double>(c.rows_b * 3, 1), c.rows_b, 3));
        const standin::outcome r = hostutil::call(product(), 3, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, "spk:bond1_product:states");
        EXPECT_EQ(r.text, "valsA is " + std::to_string(c.rows_a) + "-by-3 and valsB is " + std::to_string(c.rows_b) +
                              "-by-3: both need one row a state, the same number of rows and at least one.");
    }
}

// SPK_THREADS=4 on a product large enough for the threaded passes: the one-thread outputs.
TEST(ProductHost, ThreadsGiveTheOneThreadOutputs)
{
    std::mt19937_64 rng(1);
    // Each of the 30000 rows has ten entries, each meeting a row of ten, so the product sums 3
    // million terms.
    const std::int64_t n = 30000, per = 10;
    std::vector<std::int64_t> rp{1}, ci;
    std::vector<double> v;
    std::uniform_int_distribution<std::int64_t> col(1, n);
    for (std::int64_t i = 0; i < n; i++) {
        // Division by 7 leaves most values inexact, so adding them in another order could change
        // the last bits and fail the byte comparison.
        for (std::int64_t e = 0; e < per; e++) ci.push_back(col(rng)), v.push_back(static_cast<double>(col(rng)) / 7);
        rp.push_back(static_cast<std::int64_t>(ci.size()) + 1);
    }
    args in;
    in.add(standin::int64s({n})).add(standin::int64s({n}));
    // The same three arrays go in twice, as the left and the right operand.
    for (int t = 0; t < 2; t++)
        in.add(standin::int64s(rp, rp.size(), 1)).add(standin::int64s(ci, ci.size(), 1)).add(standin::doubles(v, 1, v.size()));
    std::vector<standin::outcome> r;
    for (const char* threads : {"1", "4"}) {
        setenv("SPK_THREADS", threads, 1);
        r.push_back(hostutil::call(product(), 3, in));
        // Unset before the assertion, which would leave the test on failure and let the setting
        // reach later tests.
        unsetenv("SPK_THREADS");
        ASSERT_FALSE(r.back().raised) << r.back().id << " " << r.back().text;
    }
    for (int k = 0; k < 3; k++) {
        const mxArray *a = r[0].out[k].get(), *b = r[1].out[k].get();
        ASSERT_EQ(mxGetNumberOfElements(a), mxGetNumberOfElements(b));
        EXPECT_EQ(std::memcmp(mxGetData(a), mxGetData(b), mxGetNumberOfElements(a) * 8), 0) << "output " << k + 1;
    }
}

// SPK_THREADS is digits alone, 1 to 256; anything else, unset or empty, is one thread.
TEST(ProductHost, ThreadCountIsDigitsAloneFrom1To256)
{
    // Leading zeros are accepted, but a number out of range is not clamped: 257 gives 1, not 256.
    // The twenty-digit number is larger than 64 bits can hold and must also give 1, not a wrapped
    // value.
    const struct {
        const char* text;
        int threads;
    } cases[] = {
        {"4", 4},   {"1", 1},    {"256", 256}, {"04", 4},  {"0004", 4}, {" 4", 1},  {"+4", 1},   {"4 ", 1},
        {"-4", 1},  {"0", 1},    {"00", 1},    {"257", 1}, {"1000", 1}, {"1e2", 1}, {"4.0", 1},  {"0x4", 1},
        {"", 1},    {"2x", 1},   {"99999999999999999999", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(gw::threads_from(c.text), c.threads) << '"' << c.text << '"';
    EXPECT_EQ(gw::threads_from(nullptr), 1) << "unset";
}
