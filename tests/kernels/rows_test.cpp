// rows_test: gathers, scalings and span labels against plain references, and their checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/gather.h"
#include "core/labels.h"
#include "core/scale.h"
#include "tests/support/rows_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::fault;
using spk::status;
using ref::tensor;

namespace {

using support::in;
using support::out;

// The views the gateway builds for pickslice and reindex: rowptr, colidx and vals are inputs
// 1..3, the list input 5, and each output is sized by the input of its shape.
spk::tensor_in source(const tensor& t) { return {in(t.rowptr, 1), in(t.colidx, 2), t.e, in(t.vals, 3), t.s}; }
spk::tensor_out dest(tensor& t) { return {out(t.rowptr, 1), out(t.colidx, 2), t.e, out(t.vals, 3), t.s}; }
status gather(const tensor& src, const std::vector<i64>& pick, i64 n, tensor& dst)
{
    return spk::gather_rows(source(src), in(pick, 5), n, dest(dst));
}

// The result on zero-filled outputs of the source's shapes.
struct gathered {
    status st;
    tensor out;
};
gathered run(const tensor& src, const std::vector<i64>& pick, i64 n)
{
    gathered g{{}, src};
    std::fill(g.out.rowptr.begin(), g.out.rowptr.end(), 0);
    std::fill(g.out.colidx.begin(), g.out.colidx.end(), 0);
    std::fill(g.out.vals.begin(), g.out.vals.end(), 0.0);
    g.st = gather(src, pick, n, g.out);
    return g;
}

// A as the gateway hands it over: input 1, with its rows and columns.
spk::dense_in dense(const std::vector<double>& a, i64 m, i64 n) { return {in(a, 1), m, n}; }
// A pointer grid of rows x cols from input 1: cols-1 blocks.
spk::grid_in grid(const std::vector<i64>& blkptr, i64 rows, i64 cols) { return {in(blkptr, 1), rows, cols - 1, {}}; }

void expect_same(const tensor& got, const tensor& want)
{
    EXPECT_EQ(got.rowptr, want.rowptr);
    EXPECT_EQ(got.colidx, want.colidx);
    EXPECT_EQ(got.vals, want.vals);
}

// Three rows: [11 12] with 2 index columns and 2 states, an empty row, [13].
tensor small(i64 s = 2)
{
    tensor t{{1, 3, 3, 4}, 3, 2, s, {11, 12, 13, 21, 22, 23}, {}};
    for (i64 p = 1; p <= 3; p++)
        for (i64 q = 1; q <= s; q++) t.vals.push_back(static_cast<double>(10 * p + q));
    return t;
}

}  // namespace

TEST(Rows, GatherEdgeCases)
{
    struct {
        const char* name;
        tensor src;
        std::vector<i64> pick;
        std::vector<i64> rowptr, colidx;
        std::vector<double> vals;
    } cases[] = {
        {"empty list", small(), {}, {1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"identity", small(), {1, 2, 3}, {1, 3, 3, 4}, {11, 12, 13, 21, 22, 23}, {11, 12, 21, 22, 31, 32}},
        {"reversed", small(), {3, 2, 1}, {1, 2, 2, 4}, {13, 11, 12, 23, 21, 22}, {31, 32, 11, 12, 21, 22}},
        {"empty row only", small(), {2}, {1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"fewer rows: tails zero", small(), {3}, {1, 2, 0, 0}, {13, 0, 0, 23, 0, 0}, {31, 32, 0, 0, 0, 0}},
        {"a row listed twice", tensor{{1, 2, 4}, 3, 1, 1, {5, 6, 7}, {0.5, 0.6, 0.7}}, {2, 1}, {1, 3, 4},
         {6, 7, 5}, {0.6, 0.7, 0.5}},
        {"row 3 twice within room", tensor{{1, 2, 3, 4}, 3, 1, 1, {5, 6, 7}, {1, 2, 3}}, {3, 3, 3},
         {1, 2, 3, 4}, {7, 7, 7}, {3, 3, 3}},
        {"no states", small(0), {3, 1}, {1, 2, 4, 0}, {13, 11, 12, 23, 21, 22}, {}},
        {"no index columns", tensor{{1, 3, 4}, 3, 0, 1, {}, {1, 2, 3}}, {2, 1}, {1, 2, 4}, {}, {3, 1, 2}},
        {"pointers not from 1", tensor{{2, 3, 4}, 3, 1, 1, {8, 9, 7}, {8, 9, 7}}, {2, 1}, {1, 2, 3}, {7, 9, 0},
         {7, 9, 0}},
        {"a row whose end is below its start is empty", tensor{{3, 1, 2}, 2, 1, 1, {4, 5}, {4, 5}}, {1, 2},
         {1, 1, 2}, {4, 0}, {4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const gathered g = run(c.src, c.pick, static_cast<i64>(c.pick.size()));
        ASSERT_TRUE(g.st);
        EXPECT_EQ(g.out.rowptr, c.rowptr);
        EXPECT_EQ(g.out.colidx, c.colidx);
        EXPECT_EQ(g.out.vals, c.vals);
    }
}

TEST(Rows, GatherReadsOnlyTheFirstNOfTheList)
{
    const std::vector<i64> pick{3, 1, 99, -5};  // entries past n are never read
    for (i64 n : {i64{0}, i64{-3}, i64{1}, i64{2}}) {
        SCOPED_TRACE(n);
        const gathered g = run(small(), pick, n);
        ASSERT_TRUE(g.st);
        expect_same(g.out, ref::gather(small(), pick, std::max<i64>(n, 0)));
    }
}

// The tensor with e entry slots (e at least its own), each index column keeping its entries, and
// at least `rows` rows (empty ones added): outputs of its shapes then have room for a result.
tensor with_room(tensor t, i64 e, i64 rows)
{
    if (e > t.e) {
        std::vector<i64> colidx(static_cast<std::size_t>(e * t.k), 77);
        for (i64 c = 0; c < t.k; c++)
            std::copy_n(t.colidx.begin() + c * t.e, t.e, colidx.begin() + c * e);
        t.colidx = colidx;
        t.vals.resize(static_cast<std::size_t>(e * t.s), 7.5);
        t.e = e;
    }
    while (t.rows() < rows) t.rowptr.push_back(t.rowptr.back());
    return t;
}

TEST(Rows, RandomGathersMatchTheReference)
{
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 300; trial++) {
        const i64 rows = 1 + static_cast<i64>(rng() % 30), k = static_cast<i64>(rng() % 4);
        const i64 s = static_cast<i64>(rng() % 4), n = static_cast<i64>(rng() % 40);
        const tensor src0 = ref::random_tensor(rng, rows, 5, k, s, static_cast<i64>(rng() % 3));
        std::uniform_int_distribution<i64> row(1, rows);
        std::vector<i64> pick(static_cast<std::size_t>(n));
        for (i64& r : pick) r = row(rng);
        const tensor src = with_room(src0, ref::gathered_entries(src0, pick, n), n);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " k " << k << " s " << s << " n " << n);
        const gathered g = run(src, pick, n);
        ASSERT_TRUE(g.st) << g.st.why.kind;
        expect_same(g.out, ref::gather(src, pick, n));
    }
}

TEST(Rows, OneStateAndThreeStatesPlaceEntriesAlike)
{
    std::mt19937_64 rng(5);
    const tensor three = ref::random_tensor(rng, 12, 4, 2, 3, 0);
    tensor one = three;
    one.s = 1;
    one.vals.clear();
    for (std::size_t p = 0; p < three.vals.size(); p += 3) one.vals.push_back(three.vals[p + 1]);  // state 2
    std::vector<i64> order(12);
    for (i64 j = 0; j < 12; j++) order[static_cast<std::size_t>(j)] = 12 - j;
    const gathered g3 = run(three, order, 12), g1 = run(one, order, 12);
    ASSERT_TRUE(g3.st && g1.st);
    EXPECT_EQ(g1.out.rowptr, g3.out.rowptr);
    EXPECT_EQ(g1.out.colidx, g3.out.colidx);
    ASSERT_EQ(g1.out.vals.size() * 3, g3.out.vals.size());
    for (std::size_t p = 0; p < g1.out.vals.size(); p++) EXPECT_EQ(g1.out.vals[p], g3.out.vals[3 * p + 1]);
    EXPECT_EQ(g3.out.rowptr.back(), three.rowptr.back());  // a full permutation fills the outputs
}

// Each breach that would read or write outside an array, and the fault that names it.
TEST(Rows, GatherBreachesAreRefusedWithTheInputNamed)
{
    struct {
        const char* name;
        tensor src;
        std::vector<i64> pick;
        i64 n;
        i64 rowptr_room;  // elements of rowptr_out, -1: as rowptr
        fault::kind_t kind;
        int input;
        i64 at, value;
    } cases[] = {
        {"pick 0", small(), {1, 0}, 2, -1, fault::bad_value, 5, 2, 0},
        {"pick R+1", small(), {4}, 1, -1, fault::bad_value, 5, 1, 4},
        {"pick negative", small(), {INT64_MIN}, 1, -1, fault::bad_value, 5, 1, INT64_MIN},
        {"n above the list", small(), {1, 2}, 3, -1, fault::short_array, 5, 0, 2},
        {"n+1 above rowptr", small(), {1, 2, 3, 3}, 4, -1, fault::short_array, 1, 0, 4},
        {"empty rowptr", tensor{{}, 0, 1, 1, {}, {}}, {}, 0, -1, fault::short_array, 1, 0, 0},
        {"row before colidx", tensor{{0, 2}, 2, 1, 1, {1, 2}, {1, 2}}, {1}, 1, -1, fault::bad_range, 1, 1, 2},
        {"row past colidx", tensor{{1, 4}, 2, 1, 1, {1, 2}, {1, 2}}, {1}, 1, -1, fault::bad_range, 1, 1, 2},
        {"row past colidx, k = 0", tensor{{1, 4}, 2, 0, 0, {}, {}}, {1}, 1, -1, fault::bad_range, 1, 1, 2},
        {"row past vals", tensor{{1, 3}, 2, 1, 2, {1, 2}, {1, 2}}, {1}, 1, -1, fault::bad_range, 1, 1, 1},
        {"huge row", tensor{{INT64_MIN, INT64_MAX}, 2, 1, 1, {1, 2}, {1, 2}}, {1}, 1, -1, fault::bad_range, 1,
         1, 2},
        {"T above E", tensor{{1, 3, 0}, 3, 1, 1, {1, 2, 3}, {1, 2, 3}}, {1, 1}, 2, -1, fault::too_many, 2, 0, 3},
        {"T above Ev", tensor{{1, 3, 0}, 4, 1, 1, {1, 2, 3, 4}, {1, 2, 3}}, {1, 1}, 2, -1, fault::too_many, 3,
         0, 3},
        {"rowptr_out short", small(), {1, 2}, 2, 2, fault::short_array, 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tensor out = c.src;
        if (c.rowptr_room >= 0) out.rowptr.resize(static_cast<std::size_t>(c.rowptr_room));
        const status st = gather(c.src, c.pick, c.n, out);
        ASSERT_EQ(st.code, status::bad_input);
        EXPECT_EQ(st.why.kind, c.kind);
        EXPECT_EQ(st.why.input, c.input);
        EXPECT_EQ(st.why.at, c.at);
        EXPECT_EQ(st.why.value, c.value);
    }
}

// The source's index columns come from its view; an output colidx must hold as many columns of
// its own leading dimension, or the copy would write past it.
TEST(Rows, GatherRefusesAnOutputColidxShorterThanItsShape)
{
    const tensor t = small();  // 3 x 2 colidx
    std::vector<i64> rp(4), ci(5);
    std::vector<double> va(6);
    const spk::tensor_out dst{out(rp, 1), out(ci, 2), 3, out(va, 3), 2};
    const status st = spk::gather_rows(source(t), in(std::vector<i64>{1}, 5), 1, dst);
    ASSERT_EQ(st.code, status::bad_input);
    EXPECT_EQ(st.why.kind, fault::too_many);
    EXPECT_EQ(st.why.input, 2);
    EXPECT_EQ(st.why.value, 2);  // whole rows of 2 columns in 5 elements
}

// The shape test, in the order of its rules, for the counts it sees.
TEST(Rows, VectorShapeTest)
{
    using spk::vector_shape;
    struct {
        i64 a, b, len;
        vector_shape shape;
    } cases[] = {
        {3, 1, 3, vector_shape::accepted},      {1, 3, 3, vector_shape::accepted},
        {2, 1, 3, vector_shape::incompatible},  {1, 2, 3, vector_shape::incompatible},
        {2, 3, 2, vector_shape::not_a_vector},  {2, 3, 3, vector_shape::not_a_vector},
        {1, 1, 1, vector_shape::accepted},      {1, 4, 1, vector_shape::incompatible},
        {4, 1, 1, vector_shape::incompatible},  {1, 1, 5, vector_shape::accepted},
        {0, 0, 5, vector_shape::accepted},      {0, 5, 5, vector_shape::accepted},
        {5, 0, 5, vector_shape::accepted},      {0, 3, 0, vector_shape::incompatible},
        {3, 0, 0, vector_shape::incompatible},  {1, 1, 0, vector_shape::accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "x" << c.b << " for " << c.len);
        EXPECT_EQ(spk::check_vector_shape(c.a, c.b, c.len), c.shape);
    }
}

// A vector that passes the shape test but holds fewer values than the matrix needs.
TEST(Rows, ShortVectorsAreIncompatible)
{
    using spk::vector_shape;
    struct {
        i64 a, b, len, a_elements;
        vector_shape shape;
    } cases[] = {
        {1, 1, 5, 10, vector_shape::incompatible},  // one value for five rows
        {1, 1, 5, 0, vector_shape::incompatible},   // the same for an empty 5 x 0 A
        {0, 0, 5, 10, vector_shape::incompatible},  // no value for a full A
        {0, 5, 5, 10, vector_shape::incompatible},  {5, 0, 5, 10, vector_shape::incompatible},
        {0, 0, 5, 0, vector_shape::accepted},       // nothing read: an empty A
        {0, 0, 0, 0, vector_shape::accepted},       {1, 1, 1, 7, vector_shape::accepted},
        {5, 1, 5, 10, vector_shape::accepted},      {2, 3, 5, 10, vector_shape::not_a_vector},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "x" << c.b << " for " << c.len << ", A of " << c.a_elements);
        EXPECT_EQ(spk::check_scale_vector(c.a, c.b, c.len, c.a_elements), c.shape);
    }
}

TEST(Rows, ScalingIsOneProductPerElement)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // 3 x 2, column-major, with signed zeros, infinities and NaN on both sides.
    const std::vector<double> a{1.5, -0.0, inf, 0.0, -2.0, nan}, vr{-1.0, inf, 0.0}, vc{-0.0, 3.0};
    std::vector<double> c(6, 99.0);
    ASSERT_TRUE(spk::scale_rows(dense(a, 3, 2), in(vr, 2), out(c, 1)));
    for (i64 j = 0; j < 2; j++)
        for (i64 i = 0; i < 3; i++) {
            const double want = a[static_cast<std::size_t>(j * 3 + i)] * vr[static_cast<std::size_t>(i)];
            const double got = c[static_cast<std::size_t>(j * 3 + i)];
            EXPECT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want)))
                << i << "," << j << ": " << got << " vs " << want;
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
    EXPECT_TRUE(std::isnan(c[1]));                 // -0 * inf
    EXPECT_TRUE(c[3] == 0 && std::signbit(c[3]));  // 0 * -1 is -0
    ASSERT_TRUE(spk::scale_columns(dense(a, 3, 2), in(vc, 2), out(c, 1)));
    for (i64 j = 0; j < 2; j++)
        for (i64 i = 0; i < 3; i++) {
            const double want = a[static_cast<std::size_t>(j * 3 + i)] * vc[static_cast<std::size_t>(j)];
            const double got = c[static_cast<std::size_t>(j * 3 + i)];
            EXPECT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want)));
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
}

TEST(Rows, RandomScalingsMatchTheReference)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> x(-5, 5);
    for (int trial = 0; trial < 50; trial++) {
        const i64 m = static_cast<i64>(rng() % 40), n = static_cast<i64>(rng() % 40);
        std::vector<double> a(static_cast<std::size_t>(m * n)), vr(static_cast<std::size_t>(m)),
            vc(static_cast<std::size_t>(n));
        for (double& e : a) e = x(rng);
        for (double& e : vr) e = x(rng);
        for (double& e : vc) e = x(rng);
        std::vector<double> cr(a.size()), cc(a.size());
        ASSERT_TRUE(spk::scale_rows(dense(a, m, n), in(vr, 2), out(cr, 1)));
        ASSERT_TRUE(spk::scale_columns(dense(a, m, n), in(vc, 2), out(cc, 1)));
        for (i64 j = 0; j < n; j++)
            for (i64 i = 0; i < m; i++) {
                const std::size_t p = static_cast<std::size_t>(j * m + i);
                EXPECT_EQ(cr[p], a[p] * vr[static_cast<std::size_t>(i)]);
                EXPECT_EQ(cc[p], a[p] * vc[static_cast<std::size_t>(j)]);
            }
    }
}

TEST(Rows, ScalingBreachesAreRefused)
{
    const std::vector<double> a(6, 1.0), v1(1, 2.0), v3(3, 2.0);
    std::vector<double> c(6);
    struct {
        const char* name;
        bool rows;
        i64 m, n;
        const std::vector<double>& v;
        i64 c_len;
        fault::kind_t kind;
        int input;
    } cases[] = {
        {"v short for rows", true, 3, 2, v1, 6, fault::short_array, 2},
        {"v short for columns", false, 2, 3, v1, 6, fault::short_array, 2},
        {"C short", false, 3, 2, v3, 5, fault::too_many, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const spk::value_out cv{c.data(), k.c_len, 1};
        const status st = k.rows ? spk::scale_rows(dense(a, k.m, k.n), in(k.v, 2), cv)
                                 : spk::scale_columns(dense(a, k.m, k.n), in(k.v, 2), cv);
        ASSERT_EQ(st.code, status::bad_input);
        EXPECT_EQ(st.why.kind, k.kind);
        EXPECT_EQ(st.why.input, k.input);
    }
    // An empty matrix reads no value of v.
    EXPECT_TRUE(spk::scale_rows({{}, 3, 0}, {}, {}));
    EXPECT_TRUE(spk::scale_columns({{}, 0, 3}, {}, {}));
}

TEST(Rows, LabelGrids)
{
    struct {
        const char* name;
        std::vector<i64> blkptr;
        i64 rows, cols, len;
        std::vector<i64> labels;
    } cases[] = {
        {"one row, an empty block", {1, 3, 3, 6}, 1, 4, 5, {1, 1, 3, 3, 3}},
        {"the same as a column: no block", {1, 3, 3, 6}, 4, 1, 5, {0, 0, 0, 0, 0}},
        {"two rows", {1, 5, 3, 6, 5, 8}, 2, 3, 7, {1, 1, 2, 2, 1, 2, 2}},
        {"room past the last block", {1, 3, 3, 6}, 1, 4, 8, {1, 1, 3, 3, 3, 0, 0, 0}},
        {"empty grid", {}, 0, 3, 4, {0, 0, 0, 0}},
        {"no columns", {}, 3, 0, 2, {0, 0}},
        {"overlap: the later row stands", {1, 2, 4, 5}, 2, 2, 4, {1, 1, 1, 1}},
        {"overlap: the later block stands", {1, 4, 2, 5}, 1, 4, 4, {1, 3, 3, 3}},
        {"a block whose end is below its start", {4, 2, 3}, 1, 3, 3, {0, 2, 0}},
        {"gaps keep zero", {2, 5, 3, 6}, 2, 2, 6, {0, 1, 0, 0, 1, 0}},
        {"L = 0, no block", {3, 3}, 1, 2, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> labels(static_cast<std::size_t>(c.len), 0);
        ASSERT_TRUE(spk::label_spans(grid(c.blkptr, c.rows, c.cols), support::out(labels, 2)));
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(labels, ref::labels(c.blkptr, c.rows, c.cols, c.len));
    }
}

TEST(Rows, RandomGridsMatchTheReference)
{
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 100; trial++) {
        const i64 rows = static_cast<i64>(rng() % 8), cols = static_cast<i64>(rng() % 6), len = 1 + static_cast<i64>(rng() % 30);
        std::uniform_int_distribution<i64> ptr(1, len + 1);  // blocks anywhere in 1..len, overlaps and empties
        std::vector<i64> blkptr(static_cast<std::size_t>(rows * cols));
        for (i64& p : blkptr) p = ptr(rng);
        std::vector<i64> labels(static_cast<std::size_t>(len), 0);
        ASSERT_TRUE(spk::label_spans(grid(blkptr, rows, cols), out(labels, 2)));
        EXPECT_EQ(labels, ref::labels(blkptr, rows, cols, len)) << "trial " << trial;
    }
}

TEST(Rows, LabelBreachesAreRefused)
{
    struct {
        const char* name;
        std::vector<i64> blkptr;
        i64 rows, cols, len;
        fault::kind_t kind;
        int input;
        i64 at;
    } cases[] = {
        {"block past L", {1, 3, 3, 7}, 1, 4, 5, fault::bad_range, 1, 1},
        {"block at 0", {1, 3, 5, 0, 3, 6}, 2, 3, 7, fault::bad_range, 1, 2},
        {"block from INT64_MIN", {INT64_MIN, 2}, 1, 2, 5, fault::bad_range, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<i64> labels(static_cast<std::size_t>(c.len), 0);
        const status st = spk::label_spans(grid(c.blkptr, c.rows, c.cols), out(labels, 2));
        ASSERT_EQ(st.code, status::bad_input);
        EXPECT_EQ(st.why.kind, c.kind);
        EXPECT_EQ(st.why.input, c.input);
        EXPECT_EQ(st.why.at, c.at);
        EXPECT_EQ(st.why.other, 2);  // the block lies outside labels, of input 2 (L)
    }
}

// An empty array of 0 x 2^62 (or 2^62 x 0) has no elements, but walking its 2^62 empty columns
// or rows would keep the host busy for good: the kernels return at once, with nothing written.
TEST(Rows, EmptyInputsWithAHugeExtentReturnAtOnce)
{
    const i64 huge = i64{1} << 62;
    std::vector<double> c{-1.0};
    EXPECT_TRUE(spk::scale_rows({{}, 0, huge}, {}, {c.data(), 0}));
    EXPECT_TRUE(spk::scale_columns({{}, huge, 0}, {}, {c.data(), 0}));
    std::vector<i64> labels{-1};
    EXPECT_TRUE(spk::label_spans({{}, huge, -1, {}}, {labels.data(), 1}));
    EXPECT_TRUE(spk::label_spans({{}, 0, huge - 1, {}}, {labels.data(), 1}));
    EXPECT_EQ(c[0], -1.0);
    EXPECT_EQ(labels[0], -1);
}

// A row ending at the lowest index is empty; the rows fetched ahead of the copy are tested
// before their end is used, so a list that reaches such a row far ahead stays defined.
TEST(Rows, RowEndingAtTheLowestIndexIsEmptyAlsoWhenFetchedAhead)
{
    for (i64 s : {1, 2}) {  // both instances of the gather
        tensor src{std::vector<i64>(21, 1), 1, 1, s, {5}, std::vector<double>(static_cast<std::size_t>(s), 1.0)};
        src.rowptr[2] = INT64_MIN;  // 20 empty rows; row 2 ends at INT64_MIN
        const gathered g = run(src, std::vector<i64>(20, 2), 20);  // row 2, 20 times
        ASSERT_TRUE(g.st);
        EXPECT_EQ(g.out.rowptr, std::vector<i64>(21, 1));
    }
}
