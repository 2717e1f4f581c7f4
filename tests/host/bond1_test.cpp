// bond1_test: bond1_rowptr and bond1_colidx called as modules through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/pattern_reference.h"
#include "host_util.h"

using ref::csr;
using i64 = ref::index;
using standin::array;

namespace {

using hostutil::args;
using hostutil::call;

// hostutil::plugin loads a module once and hands back the same object on later calls, so tests
// below may compare addresses to tell the two modules apart.
const standin::module& rowptr_module() { return hostutil::plugin("bond1_rowptr"); }
const standin::module& colidx_module() { return hostutil::plugin("bond1_colidx"); }

// Inputs 1 to 6 in the order the modules take them: n, m, rowptr and colidx of A, rowptr and
// colidx of B. Tests replace an input by its position through args::set, so another order here
// would shift which input each case hits.
args product_args(i64 n, i64 m, const csr& a, const csr& b)
{
    args r;
    r.v.push_back(standin::int64s({n}));
    r.v.push_back(standin::int64s({m}));
    r.v.push_back(standin::int64s(a.rowptr));
    r.v.push_back(standin::int64s(a.colidx));
    r.v.push_back(standin::int64s(b.rowptr));
    r.v.push_back(standin::int64s(b.colidx));
    return r;
}

// Input 7 is passed as a double, so a fraction such as 2.9 reaches the module unrounded. It is the
// room for column indices: too little is refused, and spare room comes back as zeros.
args colidx_args(i64 n, i64 m, const csr& a, const csr& b, double nnz)
{
    args r = product_args(n, m, a, b);
    r.v.push_back(standin::scalar(nnz));
    return r;
}

// The worked example: two rows of A selecting row 1 of B, which holds columns 3 and 1.
const csr ex_a{{1, 2, 3}, {1, 1}}, ex_b{{1, 3}, {3, 1}};

}  // namespace

// Both rows of A select row 1 of B, which has two entries, so the pointers run 1, 1+2=3, 3+2=5.
// The column indices keep B's order, 3 before 1, and are not sorted.
TEST(Bond1Host, WorkedExampleThroughBothModules)
{
    standin::outcome r = call(rowptr_module(), 1, product_args(2, 3, ex_a, ex_b));
    ASSERT_FALSE(r.raised) << r.id << " " << r.text;
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(mxGetM(r.out[0].get()), 3u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 3, 5}));

    // The room needed is the last pointer less one, 5-1=4, because pointers are 1-based and end
    // one past the last entry.
    r = call(colidx_module(), 1, colidx_args(2, 3, ex_a, ex_b, 4));
    ASSERT_FALSE(r.raised) << r.id << " " << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 4u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{3, 1, 3, 1}));
}

// Runs the modules in their working order: pointers first, then column indices with the size read
// off those pointers. The seed is fixed, so a failing trial comes back on the next run.
TEST(Bond1Host, RandomProductsMatchTheReference)
{
    std::mt19937_64 rng(777);
    for (int trial = 0; trial < 40; trial++) {
        const i64 n = static_cast<i64>(rng() % 30), rows_b = 1 + static_cast<i64>(rng() % 20);
        const i64 m = 1 + static_cast<i64>(rng() % 20);
        const csr a = ref::random_csr(rng, n, rows_b, 3), b = ref::random_csr(rng, rows_b, m, 3);
        const csr c = ref::product(a, b);
        standin::outcome r1 = call(rowptr_module(), 1, product_args(n, m, a, b));
        ASSERT_FALSE(r1.raised) << r1.text;
        ASSERT_EQ(standin::int64_values(r1.out[0].get()), c.rowptr);
        // Taken from the module's own output, as a caller would do it. A product without entries
        // ends at pointer 1 and gives nnz 0.
        const double nnz = static_cast<double>(standin::int64_values(r1.out[0].get()).back() - 1);
        standin::outcome r2 = call(colidx_module(), 1, colidx_args(n, m, a, b, nnz));
        ASSERT_FALSE(r2.raised) << r2.text;
        // Compared element by element, so the module must list the columns of a row in the same
        // order as the reference, not just the same set.
        ASSERT_EQ(standin::int64_values(r2.out[0].get()), c.colidx);
    }
}

// The cases with drop set have both counts wrong and expect the input message, which pins that
// inputs are counted before outputs. With the inputs right, the same surplus of outputs gives the
// output message.
TEST(Bond1Host, CountErrorsInputsFirst)
{
    struct {
        const standin::module& mod;
        int nlhs;
        bool drop;  // one input fewer
        const char *id, *text;
    } cases[] = {
        {rowptr_module(), 2, true, "MATLAB:bond2:nInput", "6 inputs required."},
        {rowptr_module(), 2, false, "MATLAB:bond1:nOutput", "1 output required."},
        {colidx_module(), 3, true, "MATLAB:bond2:nInput", "7 inputs required."},
        {colidx_module(), 2, false, "MATLAB:bond1:nOutput", "1 output required."},
    };
    for (const auto& c : cases) {
        // c.mod refers to the cached module, so its address decides between the six and the seven
        // argument list.
        args in = &c.mod == &rowptr_module() ? product_args(2, 3, ex_a, ex_b)
                                             : colidx_args(2, 3, ex_a, ex_b, 4);
        if (c.drop) in.drop_last();
        const standin::outcome r = call(c.mod, c.nlhs, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.text, c.text);
    }
    // More inputs than the count fail as well.
    args more = product_args(2, 3, ex_a, ex_b);
    more.v.push_back(standin::scalar(1));
    // Only the input count is wrong here, seven for six with one output, so the count must match
    // exactly and is not just a minimum.
    EXPECT_EQ(call(rowptr_module(), 1, more).id, "MATLAB:bond2:nInput");
}

// A MATLAB call without an output variable arrives with nlhs 0, and the first slot may still be
// filled for ans. Zero outputs is therefore no count error, while two are.
TEST(Bond1Host, NoOutputRequestedStillFillsTheFirstSlot)
{
    const standin::outcome r = call(rowptr_module(), 0, product_args(2, 3, ex_a, ex_b));
    ASSERT_FALSE(r.raised);
    ASSERT_EQ(r.out.size(), 1u);
    ASSERT_TRUE(r.out[0]);
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 3, 5}));
}

// One input changes class in each call, 3 for the pointers and 4 for the column indices. The
// others stay int64, so a uint64 output can only have its class from that input.
TEST(Bond1Host, OutputTakesTheClassOfTheNamedInput)
{
    for (mxClassID cls : {mxINT64_CLASS, mxUINT64_CLASS}) {
        auto as = [&](const std::vector<i64>& v) {
            return cls == mxINT64_CLASS ? standin::int64s(v)
                                        : standin::uint64s(std::vector<std::uint64_t>(v.begin(), v.end()));
        };
        args r_in = product_args(2, 3, ex_a, ex_b);
        r_in.set(3, as(ex_a.rowptr));
        const standin::outcome r1 = call(rowptr_module(), 1, r_in);
        ASSERT_FALSE(r1.raised);
        EXPECT_EQ(mxGetClassID(r1.out[0].get()), cls);

        args c_in = colidx_args(2, 3, ex_a, ex_b, 4);
        c_in.set(4, as(ex_a.colidx));
        const standin::outcome r2 = call(colidx_module(), 1, c_in);
        ASSERT_FALSE(r2.raised);
        EXPECT_EQ(mxGetClassID(r2.out[0].get()), cls);
        EXPECT_EQ(standin::int64_values(r2.out[0].get()), (std::vector<i64>{3, 1, 3, 1}));
    }
}

TEST(Bond1Host, NnzIsTruncatedTowardZero)
{
    // len is nnz cut to a whole number: 2.9 gives 2, and -0.5 gives 0. With 6.7 the room is 6 for
    // a product of four entries, so two zeros follow them.
    struct {
        double nnz;
        std::size_t len;
        std::vector<i64> colidx;
    } cases[] = {{2.0, 2, {3, 1}}, {2.9, 2, {3, 1}}, {0.5, 0, {}}, {-0.5, 0, {}}, {6.7, 6, {3, 1, 3, 1, 0, 0}}};
    // Its one row selects row 1 of B, so the product is {3, 1}: it fits a room of 2 exactly and
    // does not fit a room of 0.
    const csr one_row{{1, 2}, {1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nnz);
        // nnz below the product's size is a result that does not fit: use one row then.
        const csr& a = c.len < 4 ? one_row : ex_a;
        const standin::outcome r = call(colidx_module(), 1, colidx_args(a.rows(), 3, a, ex_b, c.nnz));
        if (c.len == 0) {
            ASSERT_TRUE(r.raised);  // the one-row product has two entries
            EXPECT_EQ(r.id, "MATLAB:bond1_colidx:invalidInput");
            continue;
        }
        ASSERT_FALSE(r.raised) << r.text;
        EXPECT_EQ(mxGetM(r.out[0].get()), c.len);
        EXPECT_EQ(standin::int64_values(r.out[0].get()), c.colidx);
    }
    // An empty product with nnz 0.5 gives a 0-by-1 output.
    const standin::outcome r = call(colidx_module(), 1, colidx_args(1, 3, csr{{1, 1}, {}}, ex_b, 0.5));
    // The single row of A is empty here, so a room of 0 is enough and the 0.5 refused in the loop
    // is accepted.
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(mxGetM(r.out[0].get()), 0u);
    EXPECT_EQ(mxGetN(r.out[0].get()), 1u);
}

// The huge m is expected to end as a failed allocation, not as a refused input. 2^64 bytes is one
// more than a 64-bit size can hold and would wrap to 0, so the byte count has to be guarded before
// memory is asked for.
TEST(Bond1Host, MarkerThatCannotBeAllocatedIsOutOfMemory)
{
    for (const standin::module* mod : {&rowptr_module(), &colidx_module()}) {
        args in = mod == &rowptr_module() ? product_args(2, 3, ex_a, ex_b)
                                          : colidx_args(2, 3, ex_a, ex_b, 4);
        in.set(2, standin::int64s({i64{1} << 61}));  // 2^64 bytes of marker
        const standin::outcome r = call(*mod, 1, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, "MATLAB:OutOfMemory");
        EXPECT_EQ(r.text, "Out of memory.");
        EXPECT_TRUE(r.out.empty());
    }
}

// Every argument that would make a plug-in read or write outside an array, with its message.
TEST(Bond1Host, InvalidInputsAreRefusedWithTheInputNamed)
{
    // Each array is built by its function only when the case runs. Spans in the messages are
    // inclusive: rowptr {1, 2, 9} makes row 2 cover entries 2 to 9-1=8 while colidx has 2. A
    // 1-by-3 rowptr is refused although it has three elements, because rows are counted.
    struct {
        bool colidx;  // which plug-in
        int k;        // input replaced
        std::function<array()> value;
        const char* text;
    } cases[] = {
        {false, 1, [] { return standin::doubles({2}); },
         "input 1 (n): must be an int64 or uint64 array, not a double array."},
        {false, 2, [] { return standin::make(mxINT32_CLASS, 1, 1); },
         "input 2 (m): must be an int64 or uint64 array, not an int32 array."},
        {false, 1, [] { return standin::make(mxINT64_CLASS, 0, 0); },
         "input 1 (n): must be an int64 or uint64 scalar, not an empty array."},
        {false, 3, [] { return standin::doubles({1, 2, 3}); },
         "input 3 (rowptr of A): must be an int64 or uint64 array, not a double array."},
        {false, 4, [] { return standin::make(mxINT64_CLASS, 2, 1, true); },
         "input 4 (colidx of A): must be an int64 or uint64 array, not a complex int64 array."},
        {false, 5, [] { return standin::make(mxDOUBLE_CLASS, 2, 1, false, true); },
         "input 5 (rowptr of B): must be an int64 or uint64 array, not a sparse double array."},
        {false, 6, [] { return standin::make(mxCHAR_CLASS, 1, 2); },
         "input 6 (colidx of B): must be an int64 or uint64 array, not a char array."},
        {false, 3, [] { return standin::int64s({1, 2}); },
         "input 3 (rowptr of A): has 2 rows, needs at least 3 (n+1)."},
        {false, 3, [] { return standin::int64s({1, 2, 3}, 1, 3); },
         "input 3 (rowptr of A): has 1 rows, needs at least 3 (n+1)."},
        {false, 3, [] { return standin::int64s({1, 2, 9}); },
         "input 3 (rowptr of A): row 2 spans entries 2..8, outside input 4 (colidx of A) of 2 entries."},
        {false, 4, [] { return standin::int64s({1, 9}); },
         "input 4 (colidx of A): entry 2 holds 9, which is not a row of B (1..1)."},
        {false, 5, [] { return standin::int64s({1, 4}); },
         "input 5 (rowptr of B): row 1 spans entries 1..3, outside input 6 (colidx of B) of 2 entries."},
        {false, 6, [] { return standin::int64s({3, 5}); },
         "input 6 (colidx of B): entry 2 holds 5, which is not a column of C (1..3)."},
        {true, 7, [] { return standin::scalar(3); },
         "input 7 (nnz): the product has more than 3 entries."},
        {true, 7, [] { return standin::scalar(NAN); },
         "input 7 (nnz): nan is not a size (a whole number from 0 to 2^60-1)."},
        {true, 7, [] { return standin::scalar(INFINITY); },
         "input 7 (nnz): inf is not a size (a whole number from 0 to 2^60-1)."},
        {true, 7, [] { return standin::scalar(-1); },
         "input 7 (nnz): -1 is not a size (a whole number from 0 to 2^60-1)."},
        {true, 7, [] { return standin::scalar(1e300); },
         "input 7 (nnz): 1e+300 is not a size (a whole number from 0 to 2^60-1)."},
        {true, 7, [] { return standin::make(mxDOUBLE_CLASS, 0, 1); },
         "input 7 (nnz): must be a numeric scalar, not an empty array."},
        {true, 7, [] { return standin::make(mxCHAR_CLASS, 1, 1); },
         "input 7 (nnz): must be a numeric scalar, not a char array."},
        {true, 7, [] { return standin::make(mxCELL_CLASS, 1, 1); },
         "input 7 (nnz): must be a numeric scalar, not a cell array."},
        {true, 4, [] { return standin::int64s({1, 9}); },
         "input 4 (colidx of A): entry 2 holds 9, which is not a row of B (1..1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a valid list and changes one input, so the message expected can only stem
        // from that change.
        args in = c.colidx ? colidx_args(2, 3, ex_a, ex_b, 4) : product_args(2, 3, ex_a, ex_b);
        in.set(c.k, c.value());
        const standin::outcome r = call(c.colidx ? colidx_module() : rowptr_module(), 1, in);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.id, c.colidx ? "MATLAB:bond1_colidx:invalidInput" : "MATLAB:bond1_rowptr:invalidInput");
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(Bond1Host, AcceptedOddInputs)
{
    // m = 0 while the selected rows of B are empty; a longer rowptr of A: rows 1..n get their
    // starts and only the last element the total.
    const csr a{{1, 2}, {1}}, b{{1, 1, 3}, {7, 8}};
    // A selects row 1 of B, whose pointers 1 and 1 make it empty. Columns 7 and 8 belong to row 2,
    // which no entry selects, so they raise no error although m is 0.
    standin::outcome r = call(rowptr_module(), 1, product_args(1, 0, a, b));
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 1}));

    args longer = product_args(2, 3, ex_a, ex_b);
    // n is 2, so three pointers would do, but the output is as long as this input. Rows 1 and 2
    // start at 1 and 3, the last element is the end 5, and the two between stay 0.
    longer.set(3, standin::int64s({1, 2, 3, 3, 3}));
    r = call(rowptr_module(), 1, longer);
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1, 3, 0, 0, 5}));

    // n and m as uint64 scalars, n = 0 with a one-element rowptr of A.
    args zero = product_args(0, 3, csr{{1}, {}}, ex_b);
    // Inputs 1 and 2 are uint64 while the rest stay int64, so the classes need not agree. Without
    // rows the lone pointer is both start and end, hence {1}.
    zero.set(1, standin::uint64s({0})).set(2, standin::uint64s({3}));
    r = call(rowptr_module(), 1, zero);
    ASSERT_FALSE(r.raised) << r.text;
    EXPECT_EQ(standin::int64_values(r.out[0].get()), (std::vector<i64>{1}));
}
