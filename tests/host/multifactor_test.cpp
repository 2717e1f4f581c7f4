// multifactor_test: bond2_colidx, outer2_pattern and outer3_pattern as modules in the stand-in host.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/multifactor_reference.h"
#include "host_util.h"

using i64 = std::int64_t;
using standin::array;
using hostutil::args;
using hostutil::call;

namespace {

array i(std::vector<i64> v) { return standin::int64s(v); }
// Values are given column by column: {1, 2, 2, 1} as 2-by-2 holds the index tuples (1,2) and
// (2,1), one a row.
array mat(std::vector<i64> v, std::size_t rows, std::size_t cols) { return standin::int64s(v, rows, cols); }

// The worked example of each plug-in, as its full argument list.
args bond2_example()
{
    // A has the pairs (1,2) and (2,1). Replacing the second index through C gives T = (1,1),
    // (1,3), (2,3). Replacing the first through B gives (2,1), (2,3), then (2,3) again and (1,3);
    // the repeat is dropped, so R has 3 pairs, as does T.
    args a;
    a.add(i({1})).add(i({2})).add(i({2})).add(i({3})).add(i({1, 3})).add(mat({1, 2, 2, 1}, 2, 2));
    a.add(i({1, 2, 4})).add(i({2, 2, 1})).add(i({1, 2, 4})).add(i({3, 1, 3}));
    // add returns an lvalue reference, so without std::move the return would copy the list instead
    // of moving its arrays out.
    return std::move(a.add(i({3})).add(i({3})).add(i({1, 4})));
}
args outer2_example()
{
    // A has (1,2) and (2,2), and B's rows are {1,3} and {2,3}. T becomes (1,2), (1,3), (2,2),
    // (2,3). In R only pairs whose first index is not below the second stay, and repeats go:
    // (3,2), (3,3), (2,2).
    args a;
    a.add(i({1})).add(i({2})).add(i({3})).add(i({1, 3})).add(mat({1, 2, 2, 2}, 2, 2));
    a.add(i({1, 3, 5})).add(i({1, 3, 2, 3}));
    return std::move(a.add(i({3})).add(i({4})).add(i({1, 5})));
}
args outer3_example()
{
    // A has (1,1,2) and (2,1,1). The last index goes through B first, giving T1 = (1,1,2),
    // (2,1,1), (2,1,2). The middle one follows, kept only where it is not below the last: T2 =
    // (1,2,2), (2,1,1), (2,2,1), (2,2,2). The first index then leaves (2,2,2), (2,1,1), (2,2,1) in
    // R.
    args a;
    a.add(i({1})).add(i({2})).add(i({2})).add(i({1, 3})).add(mat({1, 2, 1, 1, 2, 1}, 2, 3));
    a.add(i({1, 3, 4})).add(i({1, 2, 2}));
    return std::move(a.add(i({3})).add(i({4})).add(i({3})).add(i({1, 5})).add(i({1, 4})));
}

// One plug-in with its example and the results expected. The example is a function because tests
// alter the list they get, so each call needs a new one. outputs is the largest nlhs accepted.
struct plugin_case {
    const char* name;
    std::function<args()> example;
    int outputs;
    std::vector<std::vector<i64>> expect;  // each output, column-major
    std::vector<std::size_t> cols;
};

// The first column of R in the outer plug-ins is the tuple's rank among the ordered ones. With nk
// 3 the pairs count (1,1), (2,1), (3,1), (2,2), (3,2), (3,3), so (3,2), (3,3), (2,2) give 5, 6, 4.
const plugin_case plugins[] = {
    {"bond2_colidx", bond2_example, 2, {{2, 2, 1, 1, 3, 3}, {1, 1, 2, 1, 3, 3}}, {2, 2}},
    {"outer2_pattern", outer2_example, 2, {{5, 6, 4, 3, 3, 2, 2, 3, 2}, {1, 1, 2, 2, 2, 3, 2, 3}}, {3, 2}},
    {"outer3_pattern", outer3_example, 3,
     {{4, 2, 3, 2, 2, 2, 2, 1, 2, 2, 1, 1}, {1, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 2}, {1, 2, 2, 1, 1, 1, 2, 1, 2}},
     {4, 3, 3}},
};

}  // namespace

TEST(MultifactorHost, WorkedExamplesEveryOutputWhateverNlhs)
{
    for (const auto& p : plugins) {
        // nlhs 0 and 1 both return one array; above that there is one array for each output asked
        // for. The values must not depend on how many are requested.
        for (int nlhs = 0; nlhs <= p.outputs; nlhs++) {
            SCOPED_TRACE(std::string(p.name) + " nlhs " + std::to_string(nlhs));
            const standin::outcome r = call(hostutil::plugin(p.name), nlhs, p.example());
            ASSERT_FALSE(r.raised) << r.id << " " << r.text;
            ASSERT_EQ(r.out.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
            for (std::size_t k = 0; k < r.out.size(); k++) {
                ASSERT_TRUE(r.out[k]);
                // The values are compared as a flat list, which carries no shape, so the column
                // count is checked on its own.
                EXPECT_EQ(mxGetN(r.out[k].get()), p.cols[k]);
                EXPECT_EQ(mxGetClassID(r.out[k].get()), mxINT64_CLASS);
                EXPECT_EQ(standin::int64_values(r.out[k].get()), p.expect[k]);
            }
        }
    }
}

TEST(MultifactorHost, OutputsTakeTheClassOfAColidx)
{
    for (const auto& p : plugins) {
        SCOPED_TRACE(p.name);
        args in = p.example();
        // a_colidx is input 6 in bond2_colidx, which takes four sizes before a_rowptr, and input 5
        // in the others, which take three.
        const int k = std::string(p.name) == "bond2_colidx" ? 6 : 5;
        const std::vector<i64> v = standin::int64_values(in.v[static_cast<std::size_t>(k - 1)].get());
        // Each example's A has two entries, so the matrix is rebuilt with 2 rows: 4 values make 2
        // columns and 6 make 3. The other inputs stay int64, which leaves this one to decide the
        // output class.
        in.set(k, standin::uint64s(std::vector<std::uint64_t>(v.begin(), v.end()), 2, v.size() / 2));
        const standin::outcome r = call(hostutil::plugin(p.name), p.outputs, in);
        ASSERT_FALSE(r.raised) << r.text;
        for (std::size_t o = 0; o < r.out.size(); o++) {
            EXPECT_EQ(mxGetClassID(r.out[o].get()), mxUINT64_CLASS);
            EXPECT_EQ(standin::int64_values(r.out[o].get()), p.expect[o]);
        }
    }
}

TEST(MultifactorHost, RandomOuter3MatchesTheReference)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 20; trial++) {
        const i64 nrows = static_cast<i64>(rng() % 15), nj = 1 + static_cast<i64>(rng() % 6), nk = 1 + static_cast<i64>(rng() % 6);
        const mfref::csr b = mfref::random_matrix(rng, nj, nk, 2, true);
        const mfref::tensor a = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
        // The reference applies b to index columns 2, 1 and 0 in turn, and each step feeds the
        // next. The module needs the pointers of both intermediate results as inputs, so they are
        // worked out here first.
        const mfref::tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
        const mfref::tensor r = mfref::ranked_triples(mfref::step(t2, b, 0, true), nk);
        const auto ap = mfref::rowptr_of(a), p1 = mfref::rowptr_of(t1), p2 = mfref::rowptr_of(t2), pr = mfref::rowptr_of(r);
        args in;
        in.add(i({nrows})).add(i({nj})).add(i({nk})).add(i(ap));
        in.add(mat(mfref::colidx_of(a, 3), static_cast<std::size_t>(ap.back() - 1), 3));
        // Sizes are passed from the last result back to the first, R, T2, T1, and the pointers
        // follow as T2, T1. Each size is the last pointer less one, so the outputs have no spare
        // room.
        in.add(i(b.rowptr)).add(i(b.colidx)).add(i({pr.back() - 1})).add(i({p2.back() - 1})).add(i({p1.back() - 1}));
        in.add(i(p2)).add(i(p1));
        const standin::outcome o = call(hostutil::plugin("outer3_pattern"), 3, in);
        ASSERT_FALSE(o.raised) << o.text;
        // R has four columns, the rank and the three indices; T2 and T1 have three.
        ASSERT_EQ(standin::int64_values(o.out[0].get()), mfref::colidx_of(r, 4));
        ASSERT_EQ(standin::int64_values(o.out[1].get()), mfref::colidx_of(t2, 3));
        ASSERT_EQ(standin::int64_values(o.out[2].get()), mfref::colidx_of(t1, 3));
    }
}

// As the cases come in pairs with the same surplus of outputs, the dropped input alone switches
// the message, so inputs are counted first.
TEST(MultifactorHost, CountErrorsInputsFirst)
{
    struct {
        const char* name;
        int nlhs;
        bool drop;
        const char *id, *text;
    } cases[] = {
        {"bond2_colidx", 3, true, "MATLAB:bond2:nInput", "13 inputs required."},
        {"bond2_colidx", 3, false, "MATLAB:bond1:nOutput", "Max 2 outputs required."},
        {"outer2_pattern", 3, true, "MATLAB:bond2:nInput", "10 inputs required."},
        {"outer2_pattern", 3, false, "MATLAB:bond1:nOutput", "Max 2 outputs required."},
        {"outer3_pattern", 4, true, "MATLAB:bond2:nInput", "12 inputs required."},
        {"outer3_pattern", 4, false, "MATLAB:bond1:nOutput", "Max 3 outputs required."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.text);
        // The result is dereferenced directly, so a name added to cases must also be in plugins.
        const plugin_case& p = *std::find_if(std::begin(plugins), std::end(plugins),
                                             [&](const plugin_case& x) { return std::string(x.name) == c.name; });
        args in = p.example();
        if (c.drop) in.drop_last();
        standin::outcome r = call(hostutil::plugin(c.name), c.nlhs, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.text, c.text);
        in = p.example();
        in.add(i({1}));  // one more input fails as well
        r = call(hostutil::plugin(c.name), 1, in);
        EXPECT_EQ(r.id, "MATLAB:bond2:nInput");
    }
}

TEST(MultifactorHost, TableThatCannotBeHadIsOutOfMemory)
{
    struct {
        const char* name;
        int k;  // input set to 2^61
    } cases[] = {{"bond2_colidx", 2}, {"bond2_colidx", 3}, {"outer2_pattern", 2}, {"outer3_pattern", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.k));
        const plugin_case& p = *std::find_if(std::begin(plugins), std::end(plugins),
                                             [&](const plugin_case& x) { return std::string(x.name) == c.name; });
        args in = p.example();
        // A larger size only widens the range of valid indices, so the lists stay valid and the
        // table is what fails. In the late case hostutil::call also checks that the arrays made
        // before the failure are released.
        in.set(c.k, i({i64{1} << 61}));  // bond2 input 3 (nk1): mark_r, after T was written
        const standin::outcome r = call(hostutil::plugin(c.name), p.outputs, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, "MATLAB:OutOfMemory");
        EXPECT_EQ(r.text, "Out of memory.");
    }
}

TEST(MultifactorHost, InvalidInputsAreRefusedWithTheInputNamed)
{
    // Entries are numbered down the columns, so in a 2-by-2 a_colidx entry 3 is the second index
    // of the first pair. A size of 3 allows pointers 1 to 4, one past the last entry. A size one
    // too small is reported as too many entries, even where the given pointers also run past it.
    struct {
        const char* name;
        int k;
        std::function<array()> value;
        const char* text;
    } cases[] = {
        {"bond2_colidx", 1, [] { return standin::doubles({1}); },
         "input 1 (nrows): must be an int64 or uint64 array, not a double array."},
        {"bond2_colidx", 11, [] { return standin::scalar(3); },
         "input 11 (nnz_r): must be an int64 or uint64 array, not a double array."},
        {"bond2_colidx", 12, [] { return i({-1}); },
         "input 12 (nnz_t): -1 is not a size (a whole number from 0 to 2^60-1)."},
        {"bond2_colidx", 6, [] { return i({1, 2}); },
         "input 6 (a_colidx): has 1 columns, needs at least 2 (j1 and j2)."},
        {"bond2_colidx", 6, [] { return mat({1, 3, 2, 1}, 2, 2); },
         "input 6 (a_colidx): entry 2 holds 3, which is not within nj1 (1..2)."},
        {"bond2_colidx", 6, [] { return mat({1, 2, 4, 1}, 2, 2); },
         "input 6 (a_colidx): entry 3 holds 4, which is not a row of C (1..2)."},
        {"bond2_colidx", 8, [] { return i({2, 3, 1}); },
         "input 8 (b_colidx): entry 2 holds 3, which is not within nk1 (1..2)."},
        {"bond2_colidx", 10, [] { return i({3, 0, 3}); },
         "input 10 (c_colidx): entry 2 holds 0, which is not within nk2 (1..3)."},
        {"bond2_colidx", 9, [] { return i({1, 2, 5}); },
         "input 9 (c_rowptr): row 2 spans entries 2..4, outside input 10 (c_colidx) of 3 entries."},
        {"bond2_colidx", 5, [] { return i({1}); },
         "input 5 (a_rowptr): has 1 elements, needs at least 2 (nrows+1)."},
        {"bond2_colidx", 13, [] { return i({1, 5}); },
         "input 13 (t_rowptr): entry 2 holds 5, which is not a pointer into the pairs of T (1..4)."},
        {"bond2_colidx", 12, [] { return i({2}); }, "input 12 (nnz_t): T has more than 2 entries."},
        {"bond2_colidx", 11, [] { return i({2}); }, "input 11 (nnz_r): R has more than 2 entries."},
        {"outer2_pattern", 5, [] { return mat({3, 2, 2, 2}, 2, 2); },
         "input 5 (a_colidx): entry 1 holds 3, which is not within nj (1..2)."},
        {"outer2_pattern", 6, [] { return i({1, 3}); },
         "input 5 (a_colidx): entry 3 holds 2, which is not a row of B (1..1)."},
        {"outer2_pattern", 7, [] { return i({1, 4, 2, 3}); },
         "input 7 (b_colidx): entry 2 holds 4, which is not within nk (1..3)."},
        {"outer2_pattern", 10, [] { return i({1, 6}); },
         "input 10 (t_rowptr): entry 2 holds 6, which is not a pointer into the pairs of T (1..5)."},
        {"outer2_pattern", 8, [] { return i({2}); }, "input 8 (nnz_r): R has more than 2 entries."},
        {"outer2_pattern", 6, [] { return standin::make(mxINT32_CLASS, 3, 1); },
         "input 6 (b_rowptr): must be an int64 or uint64 array, not an int32 array."},
        {"outer3_pattern", 5, [] { return mat({1, 2, 1, 1}, 2, 2); },
         "input 5 (a_colidx): has 2 columns, needs at least 3 (j1, j2 and j3)."},
        {"outer3_pattern", 5, [] { return mat({1, 2, 1, 1, 2, 3}, 2, 3); },
         "input 5 (a_colidx): entry 6 holds 3, which is not a row of B (1..2)."},
        {"outer3_pattern", 12, [] { return i({1, 5}); },
         "input 12 (t1_rowptr): entry 2 holds 5, which is not a pointer into the triples of T1 (1..4)."},
        {"outer3_pattern", 11, [] { return i({0, 4}); },
         "input 11 (t2_rowptr): entry 1 holds 0, which is not a pointer into the triples of T2 (1..5)."},
        {"outer3_pattern", 9, [] { return i({3}); }, "input 9 (nnz_t2): T2 has more than 3 entries."},
        {"outer3_pattern", 10, [] { return i({2}); }, "input 10 (nnz_t1): T1 has more than 2 entries."},
        {"outer3_pattern", 8, [] { return i({2}); }, "input 8 (nnz_r): R has more than 2 entries."},
        {"outer3_pattern", 11, [] { return i({1}); },
         "input 11 (t2_rowptr): has 1 elements, needs at least 2 (nrows+1)."},
        {"outer3_pattern", 3, [] { return standin::make(mxINT64_CLASS, 0, 0); },
         "input 3 (nk): must be an int64 or uint64 scalar, not an empty array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const plugin_case& p = *std::find_if(std::begin(plugins), std::end(plugins),
                                             [&](const plugin_case& x) { return std::string(x.name) == c.name; });
        args in = p.example();
        // The input named in the message need not be the one replaced: cutting b_rowptr to {1, 3}
        // leaves B one row, and a_colidx is named because its entry 3 holds 2.
        in.set(c.k, c.value());
        const standin::outcome r = call(hostutil::plugin(c.name), p.outputs, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, std::string("MATLAB:") + c.name + ":invalidInput");
        EXPECT_EQ(r.text, c.text);
    }
}
