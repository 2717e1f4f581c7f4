// product_test: C = A*B with values against a plain reference on 1..8 threads, and its faults.
//
// The pattern is that of the pattern passes; the values the term-order sums, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/pattern.h"
#include "core/product.h"
#include "tests/support/pattern_reference.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;
using ref::csr;

namespace {

using support::in;
using support::out;

// A and B as bond1_product's inputs 3-5 and 6-8 give them.
struct operands {
    csr a, b;
    std::vector<double> va, vb;  // S x nnz each
    i64 states = 1, m = 0;
    i64 states_b = 0;  // 0: B has A's states
    spk::tensor_in ta() const { return {in(a.rowptr, 3), in(a.colidx, 4), static_cast<i64>(a.colidx.size()), in(va, 5), states}; }
    spk::tensor_in tb() const
    {
        return {in(b.rowptr, 6), in(b.colidx, 7), static_cast<i64>(b.colidx.size()), in(vb, 8), states_b ? states_b : states};
    }
};

struct result {
    status s;
    std::vector<i64> rowptr, colidx;
    std::vector<double> vals;
};

// The gateway's sequence: the count pass, then the numeric pass on outputs it sizes.
result run(const operands& x, int threads)
{
    const i64 n = x.a.rows();
    const spk::run_opts opts{threads};
    result r{{}, std::vector<i64>(static_cast<std::size_t>(n + 1), -7), {}, {}};
    r.s = spk::bond1_rowptr(n, x.m, x.ta(), x.tb(), out(r.rowptr, 3), opts);
    if (!r.s) return r;
    const i64 nnz = r.rowptr[static_cast<std::size_t>(n)] - 1;
    r.colidx.assign(static_cast<std::size_t>(nnz), -7);
    r.vals.assign(static_cast<std::size_t>(nnz * x.states), 0.0);
    r.s = spk::product_vals(n, x.m, x.ta(), x.tb(), in(r.rowptr, 3), out(r.colidx, 3), out(r.vals, 3), opts);
    return r;
}

// Values by the definition: a dense row of S sums a column, 0 + the terms in term order.
std::vector<double> reference_vals(const operands& x, const std::vector<i64>& rowptr, const std::vector<i64>& colidx)
{
    const std::size_t S = static_cast<std::size_t>(x.states);
    std::vector<double> vals(colidx.size() * S), dense(static_cast<std::size_t>(x.m) * S);
    for (i64 i = 0; i < x.a.rows(); i++) {
        std::fill(dense.begin(), dense.end(), 0.0);
        for (i64 p = x.a.rowptr[i]; p < x.a.rowptr[i + 1]; p++) {
            const i64 j = x.a.colidx[p - 1];
            for (i64 q = x.b.rowptr[j - 1]; q < x.b.rowptr[j]; q++)
                for (std::size_t s = 0; s < S; s++)
                    dense[(x.b.colidx[q - 1] - 1) * S + s] += x.va[(p - 1) * S + s] * x.vb[(q - 1) * S + s];
        }
        for (i64 e = rowptr[i]; e < rowptr[i + 1]; e++)
            for (std::size_t s = 0; s < S; s++) vals[(e - 1) * S + s] = dense[(colidx[e - 1] - 1) * S + s];
    }
    return vals;
}

void expect_bits(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    if (!got.empty()) {  // memcmp takes no null pointer, even for no bytes
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0) << "not bit for bit";
    }
}

// The product checked against the pattern passes and the reference values.
void expect_product(const operands& x, int threads = 1)
{
    const result r = run(x, threads);
    ASSERT_TRUE(r.s) << r.s.why.input << " " << r.s.why.kind;
    EXPECT_EQ(r.rowptr, ref::product(x.a, x.b).rowptr);
    std::vector<i64> colidx(r.colidx.size());
    ASSERT_TRUE(spk::bond1_colidx(x.a.rows(), x.m, x.ta(), x.tb(), out(colidx, 7)));
    EXPECT_EQ(r.colidx, colidx);
    expect_bits(r.vals, reference_vals(x, r.rowptr, r.colidx));
}

std::vector<double> random_vals(std::mt19937_64& rng, std::size_t count)
{
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> v(count);
    for (double& e : v) e = d(rng);
    return v;
}

operands random_operands(std::mt19937_64& rng, i64 n, i64 k, i64 m, i64 per_row, i64 states)
{
    operands x{ref::random_csr(rng, n, k, per_row), ref::random_csr(rng, k, m, per_row), {}, {}, states, m};
    x.va = random_vals(rng, x.a.colidx.size() * static_cast<std::size_t>(states));
    x.vb = random_vals(rng, x.b.colidx.size() * static_cast<std::size_t>(states));
    return x;
}

// Every call here takes the threaded paths however small its work.
struct no_threshold {
    i64 saved_p = spk::pattern_threads_from, saved_v = spk::product_threads_from, saved_piece = spk::product_pack_piece;
    no_threshold()
    {
        spk::pattern_threads_from = spk::product_threads_from = 0;
        spk::product_pack_piece = 64;  // the pack in pieces of a few entries, on every thread
    }
    ~no_threshold()
    {
        spk::pattern_threads_from = saved_p, spk::product_threads_from = saved_v;
        spk::product_pack_piece = saved_piece;
    }
};

}  // namespace

// The worked example of bond1_product's help, two states.
TEST(Product, WorkedExample)
{
    const operands x{{{1, 3, 4}, {1, 2, 1}}, {{1, 3, 4}, {3, 1, 3}}, {1, -1, 2, 0, 3, 1}, {10, 1, 20, 2, 30, 3}, 2, 3};
    const result r = run(x, 1);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(r.rowptr, (std::vector<i64>{1, 3, 5}));
    EXPECT_EQ(r.colidx, (std::vector<i64>{3, 1, 3, 1}));
    EXPECT_EQ(r.vals, (std::vector<double>{70, -1, 20, -2, 30, 1, 60, 2}));
}

TEST(Product, RandomProductsMatchTheReference)
{
    const struct {
        i64 n, k, m, per_row;
    } shapes[] = {{1, 1, 1, 1}, {7, 5, 3, 2}, {40, 30, 50, 3}, {200, 100, 20, 4}, {60, 300, 400, 8}, {5, 5, 1000, 30}};
    std::mt19937_64 rng(11);
    for (const auto& c : shapes)
        for (i64 states : {1, 2, 3, 4, 7}) {
            SCOPED_TRACE(testing::Message() << c.n << "x" << c.k << "x" << c.m << ", " << states << " states");
            expect_product(random_operands(rng, c.n, c.k, c.m, c.per_row, states));
        }
}

// Rows of A and B without entries, and none at all; -0 terms give 0 + -0 = 0.
TEST(Product, EmptyRowsAndSigns)
{
    operands x{{{1, 1, 3, 3, 4}, {1, 2, 2}}, {{1, 1, 3}, {2, 1}}, {}, {}, 1, 2};
    x.va = {5, -0.0, 3};
    x.vb = {-0.0, 1};
    expect_product(x);
    const result r = run(x, 1);
    EXPECT_EQ(r.rowptr, (std::vector<i64>{1, 1, 3, 3, 5}));
    EXPECT_FALSE(std::signbit(r.vals[0]));
    const operands none{{{1, 1, 1}, {}}, {{1}, {}}, {}, {}, 4, 0};
    const result e = run(none, 1);
    ASSERT_TRUE(e.s);
    EXPECT_TRUE(e.colidx.empty() && e.vals.empty());
}

// One column reached by 200 terms, in a row with others: summed in term order.
TEST(Product, ColumnReachedManyTimes)
{
    std::mt19937_64 rng(5);
    operands x{{{1, 201}, std::vector<i64>(200)}, {{1}, {}}, {}, {}, 4, 9};
    for (i64 j = 1; j <= 50; j++) {
        for (i64 c : {i64{7}, (j % 9) + 1, i64{7}}) x.b.colidx.push_back(c);
        x.b.rowptr.push_back(static_cast<i64>(x.b.colidx.size()) + 1);
    }
    for (std::size_t p = 0; p < 200; p++) x.a.colidx[p] = static_cast<i64>(p % 50) + 1;
    x.va = random_vals(rng, 200 * 4);
    x.vb = random_vals(rng, x.b.colidx.size() * 4);
    expect_product(x);
}

TEST(Product, ThreadsGiveTheOneThreadResult)
{
    const no_threshold guard;
    std::mt19937_64 rng(3);
    for (i64 states : {1, 4, 5}) {
        const operands x = random_operands(rng, 300, 80, 120, 5, states);
        const result one = run(x, 1);
        ASSERT_TRUE(one.s);
        for (int t = 1; t <= 8; t++) {
            SCOPED_TRACE(testing::Message() << t << " threads, " << states << " states");
            const result r = run(x, t);
            ASSERT_TRUE(r.s);
            EXPECT_EQ(r.rowptr, one.rowptr);
            EXPECT_EQ(r.colidx, one.colidx);
            expect_bits(r.vals, one.vals);
        }
    }
}

// The numeric pass refuses, on one thread and on many alike, whatever would take it outside an
// array; its rowptr_c is the count pass's, then broken.
TEST(Product, Faults)
{
    using spk::fault;
    const no_threshold guard;
    std::mt19937_64 rng(9);
    const operands base = random_operands(rng, 40, 10, 12, 3, 2);
    const result good = run(base, 1);
    ASSERT_TRUE(good.s);
    const i64 nnz = static_cast<i64>(good.colidx.size());
    struct change {
        const char* what;
        status::code_t code;
        fault::kind_t kind;
        int input;
        void (*apply)(operands&, std::vector<i64>& rowptr, i64& room);
    };
    const change cases[] = {
        {"B with other states", status::states_differ, fault::none, 0, [](operands& x, auto&, i64&) { x.states_b = 3; x.vb.resize(x.vb.size() / 2 * 3); }},
        {"short vals of A", status::bad_input, fault::short_array, 5, [](operands& x, auto&, i64&) { x.va.resize(x.va.size() - 2); }},
        {"short vals of B", status::bad_input, fault::short_array, 8, [](operands& x, auto&, i64&) { x.vb.resize(x.vb.size() - 2); }},
        {"a row of B out of range", status::bad_input, fault::bad_value, 4, [](operands& x, auto&, i64&) { x.a.colidx.back() = 11; }},
        {"a column of C out of range", status::bad_input, fault::bad_value, 7, [](operands& x, auto&, i64&) { x.m = 5; }},
        {"rowptr_c not from 1", status::bad_input, fault::bad_value, 3, [](operands&, auto& rp, i64&) { rp[0] = 2; }},
        {"rowptr_c decreasing", status::bad_input, fault::bad_value, 3, [](operands&, auto& rp, i64&) { rp[20] = rp[19] - 1; }},
        {"a row of C too short", status::bad_input, fault::too_many, 3, [](operands&, auto& rp, i64&) {
             std::size_t r = 20;
             while (rp[r] == rp[r - 1]) r++;  // a row with entries loses one
             for (std::size_t i = r; i < rp.size(); i++) rp[i] -= 1;
         }},
        {"a row of C too long", status::bad_input, fault::bad_value, 3, [](operands&, auto& rp, i64&) { for (std::size_t i = 30; i < rp.size(); i++) rp[i] += 1; }},
        {"outputs too short", status::bad_input, fault::bad_value, 3, [](operands&, auto&, i64& room) { room -= 1; }},
    };
    for (const change& c : cases) {
        status first;
        for (int t = 1; t <= 8; t++) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << t << " threads");
            operands x = base;
            std::vector<i64> rowptr = good.rowptr;
            i64 room = nnz;
            c.apply(x, rowptr, room);
            std::vector<i64> colidx(static_cast<std::size_t>(room), -7);
            std::vector<double> vals(static_cast<std::size_t>(room * x.states));
            const status s = spk::product_vals(x.a.rows(), x.m, x.ta(), x.tb(), in(rowptr, 3), out(colidx, 3),
                                                out(vals, 3), spk::run_opts{t});
            EXPECT_EQ(s.code, c.code);
            EXPECT_EQ(s.why.kind, c.kind);
            EXPECT_EQ(s.why.input, c.input);
            if (t == 1) first = s;
            EXPECT_EQ(s.why.at, first.why.at);
            EXPECT_EQ(s.why.value, first.why.value);
        }
    }
}

// A longer colidx_c than C needs: its tail is zeroed.
TEST(Product, ColidxPastTheProductIsZeroed)
{
    std::mt19937_64 rng(2);
    const operands x = random_operands(rng, 10, 6, 8, 2, 1);
    const result r = run(x, 1);
    std::vector<i64> colidx(r.colidx.size() + 3, -7);
    std::vector<double> vals(colidx.size());
    ASSERT_TRUE(spk::product_vals(x.a.rows(), x.m, x.ta(), x.tb(), in(r.rowptr, 3), out(colidx, 3), out(vals, 3)));
    EXPECT_EQ(std::vector<i64>(colidx.end() - 3, colidx.end()), (std::vector<i64>{0, 0, 0}));
}

namespace {

// A few long rows of A selecting long rows of B among many short and empty ones: blocks of very
// different sizes and shares of the bound.
operands skewed_operands(std::mt19937_64& rng, i64 states)
{
    operands x = random_operands(rng, 200, 60, 90, 1, states);
    std::uniform_int_distribution<i64> row(1, 60), col(1, 90);
    csr b{{1}, {}};
    for (i64 j = 1; j <= 60; j++) {
        const i64 len = j % 7 == 0 ? 40 : j % 3;
        for (i64 e = 0; e < len; e++) b.colidx.push_back(col(rng));
        b.rowptr.push_back(static_cast<i64>(b.colidx.size()) + 1);
    }
    csr a{{1}, {}};
    for (i64 i = 1; i <= 200; i++) {
        const i64 len = i % 50 == 3 ? 120 : i % 4 == 0 ? 0 : 2;
        for (i64 e = 0; e < len; e++) a.colidx.push_back(row(rng));
        a.rowptr.push_back(static_cast<i64>(a.colidx.size()) + 1);
    }
    x.a = a;
    x.b = b;
    x.va = random_vals(rng, a.colidx.size() * static_cast<std::size_t>(states));
    x.vb = random_vals(rng, b.colidx.size() * static_cast<std::size_t>(states));
    return x;
}

// One walk on outputs made at the bound, as the gateways make them; rows_c: rowptr_c's length.
// packed: the walk that leaves each block in its share, then the pack into outputs of C's size.
// branch: the store the plan takes (-1: the one it chose; 0, 1: without or with the branch).
struct walked {
    status s;
    std::vector<i64> rowptr, colidx;  // colidx cut to C's entries
    std::vector<double> vals;
};

walked run_once(const operands& x, int threads, bool values, i64 rows_c = -1, bool packed = false, int branch = -1)
{
    const i64 n = x.a.rows();
    const spk::run_opts opts{threads};
    walked r{{}, std::vector<i64>(static_cast<std::size_t>(rows_c < 0 ? n + 1 : rows_c), -7), {}, {}};
    spk::walk_plan plan;
    r.s = spk::product_bound(n, x.m, x.ta(), x.tb(), opts, &plan);
    if (!r.s) return r;
    if (branch >= 0) plan.branch = branch == 1;
    r.colidx.assign(static_cast<std::size_t>(plan.bound), -7);
    r.vals.assign(static_cast<std::size_t>(plan.bound * x.states), -7);
    if (packed) {
        spk::walk_shares got;
        r.s = values ? spk::product_walk(n, x.m, x.ta(), x.tb(), {out(r.rowptr, 3), out(r.colidx, 4), out(r.vals, 5)}, opts, &got, &plan)
                     : spk::pattern_walk(n, x.m, x.ta(), x.tb(), {out(r.rowptr, 3), out(r.colidx, 4), {}}, opts, &got, &plan);
        if (!r.s) return r;
        std::vector<i64> colidx(static_cast<std::size_t>(got.nnz), -7);
        std::vector<double> vals(static_cast<std::size_t>(values ? got.nnz * x.states : 0), -7);
        spk::pack_shares(got, values ? x.states : 0, r.colidx.data(), r.vals.data(),
                         {out(r.rowptr, 3), out(colidx, 4), out(vals, 5)}, opts);
        r.colidx = std::move(colidx);
        r.vals = std::move(vals);
        return r;
    }
    i64 nnz = -1;
    r.s = values ? spk::product_all(n, x.m, x.ta(), x.tb(), {out(r.rowptr, 3), out(r.colidx, 4), out(r.vals, 5)}, opts, &nnz, &plan)
                 : spk::pattern_all(n, x.m, x.ta(), x.tb(), {out(r.rowptr, 3), out(r.colidx, 4), {}}, opts, &nnz, &plan);
    if (!r.s) return r;
    r.colidx.resize(static_cast<std::size_t>(nnz));
    r.vals.resize(static_cast<std::size_t>(values ? nnz * x.states : 0));
    return r;
}

// The two passes of the pattern alone: bond1_rowptr, then bond1_colidx at its count.
result run_pattern(const operands& x, int threads, i64 rows_c = -1)
{
    const i64 n = x.a.rows();
    result r{{}, std::vector<i64>(static_cast<std::size_t>(rows_c < 0 ? n + 1 : rows_c), -7), {}, {}};
    r.s = spk::bond1_rowptr(n, x.m, x.ta(), x.tb(), out(r.rowptr, 3), spk::run_opts{threads});
    if (!r.s) return r;
    r.colidx.assign(static_cast<std::size_t>(r.rowptr.back() - 1), -7);
    r.s = spk::bond1_colidx(n, x.m, x.ta(), x.tb(), out(r.colidx, 4), spk::run_opts{threads});
    return r;
}

void expect_same_status(const status& got, const status& want)
{
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.why.kind, want.why.kind);
    EXPECT_EQ(got.why.input, want.why.input);
    EXPECT_EQ(got.why.other, want.why.other);
    EXPECT_EQ(got.why.at, want.why.at);
    EXPECT_EQ(got.why.value, want.why.value);
    EXPECT_EQ(got.why.lo, want.why.lo);
    EXPECT_EQ(got.why.hi, want.why.hi);
    EXPECT_EQ(got.why.need, want.why.need);
}

}  // namespace

// One walk gives what the two passes give, bit for bit, on random and skewed operands and on
// 1, 2, 3 and 8 threads, moved in place or packed into outputs of C's size, with either store;
// the pattern alone too, with a rowptr_c longer than n+1.
TEST(ProductOnce, OneWalkIsTheTwoPasses)
{
    const no_threshold guard;
    std::mt19937_64 rng(29);
    for (int t = 0; t < 12; t++) {
        const i64 states = 1 + t % 5;
        const operands x = t % 2 ? skewed_operands(rng, states)
                                 : random_operands(rng, 1 + static_cast<i64>(rng() % 60), 1 + static_cast<i64>(rng() % 30),
                                                   1 + static_cast<i64>(rng() % 50), static_cast<i64>(rng() % 6), states);
        const result want = run(x, 1);
        ASSERT_TRUE(want.s);
        const i64 longer = x.a.rows() + 4;
        const result want_pattern = run_pattern(x, 1, longer);
        ASSERT_TRUE(want_pattern.s);
        for (int threads : {1, 2, 3, 8})
            for (bool packed : {false, true})
                for (int branch : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "case " << t << ", " << threads << " threads" << (packed ? ", packed" : "")
                                                    << (branch ? ", branch" : ", no branch"));
                    const walked got = run_once(x, threads, true, -1, packed, branch);
                    ASSERT_TRUE(got.s);
                    EXPECT_EQ(got.rowptr, want.rowptr);
                    EXPECT_EQ(got.colidx, want.colidx);
                    expect_bits(got.vals, want.vals);
                    const walked pattern = run_once(x, threads, false, longer, packed, branch);
                    ASSERT_TRUE(pattern.s);
                    EXPECT_EQ(pattern.rowptr, want_pattern.rowptr);
                    EXPECT_EQ(pattern.colidx, want_pattern.colidx);
                }
    }
}

// The bound: per row of A, the selected B rows' lengths summed and capped at m, or where B's rows
// are alike in length (the longest at most twice the shortest) and that is close on A's rows, A's
// row lengths times B's longest row, capped at m; one that cannot be an array size is out of memory.
TEST(ProductOnce, Bound)
{
    // B: rows of 1 and 2 entries; A: every row selects row 1 twice (the sample sees half the
    // bound by length: counted), or row 2 and then row 1 or 2 (within 1/8 of it: by length).
    for (bool mostly_long : {false, true}) {
        SCOPED_TRACE(mostly_long ? "mostly long rows selected" : "short rows selected");
        operands x{{{1}, {}}, {{1, 2, 4}, {1, 1, 2}}, {}, {}, 1, 5};
        for (i64 i = 0; i < 100; i++) {
            x.a.colidx.insert(x.a.colidx.end(), {mostly_long ? 2 : 1, mostly_long ? 1 + (i % 10 != 0) : 1});
            x.a.rowptr.push_back(static_cast<i64>(x.a.colidx.size()) + 1);
        }
        x.va.assign(x.a.colidx.size(), 1);
        x.vb.assign(3, 1);
        i64 counted = 0;
        for (std::size_t p = 0; p < x.a.colidx.size(); p++) counted += x.a.colidx[p];  // row j has j entries
        spk::walk_plan plan;
        ASSERT_TRUE(spk::product_bound(100, x.m, x.ta(), x.tb(), {}, &plan));
        EXPECT_EQ(plan.bound, mostly_long ? 100 * 4 : counted);
    }

    // A: row 1 selects B rows 1, 2, 2; row 2 is empty; row 3 selects row 1. B: rows of 3 and 2.
    const operands x{{{1, 4, 4, 5}, {1, 2, 2, 1}}, {{1, 4, 6}, {1, 2, 3, 3, 4}}, {1, 1, 1, 1}, {1, 1, 1, 1, 1}, 1, 4};
    spk::walk_plan plan;
    ASSERT_TRUE(spk::product_bound(3, 4, x.ta(), x.tb(), {}, &plan));
    EXPECT_EQ(plan.bound, 4 + 0 + 3);  // min(3+2+2, 4), 0, min(3, 4)
    operands huge = x;
    const i64 big = i64{1} << 59;
    huge.b.rowptr = {1, 1 + big, 1 + 2 * big};  // lengths only: not read past the pointers
    EXPECT_EQ(spk::product_bound(3, i64{1} << 62, huge.ta(), huge.tb(), {}, &plan).code, status::out_of_memory);
}

// The store the plan takes: with the branch where each row's new and old candidates repeat those
// of the row before (a 5-point stencil squared) or are all new (rows of one entry each); without
// it on random rows that meet a third of their columns again.
TEST(ProductOnce, StoreByTheRowsPattern)
{
    std::mt19937_64 rng(5);
    const auto stencil = [](i64 k) {
        csr t{{1}, {}};
        for (i64 y = 0; y < k; y++)
            for (i64 x = 0; x < k; x++) {
                const i64 r = y * k + x + 1;
                for (i64 c : {r - k, r - 1, r, r + 1, r + k})
                    if (c >= 1 && c <= k * k && (c == r - k || c == r + k || (c - 1) / k == y)) t.colidx.push_back(c);
                t.rowptr.push_back(static_cast<i64>(t.colidx.size()) + 1);
            }
        return t;
    };
    operands grid{stencil(30), stencil(30), {}, {}, 1, 900};
    operands single = random_operands(rng, 500, 400, 300, 1, 1);
    const operands dense = random_operands(rng, 300, 100, 1000, 30, 1);  // 900 candidates a row in 1000 columns
    for (operands* x : {&grid, &single}) {
        x->va = random_vals(rng, x->a.colidx.size());
        x->vb = random_vals(rng, x->b.colidx.size());
    }
    const struct {
        const char* what;
        const operands& x;
        bool branch;
    } cases[] = {{"stencil", grid, true}, {"rows of one entry", single, true}, {"random dense rows", dense, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spk::walk_plan plan;
        ASSERT_TRUE(spk::product_bound(c.x.a.rows(), c.x.m, c.x.ta(), c.x.tb(), {}, &plan));
        EXPECT_EQ(plan.branch, c.branch);
        EXPECT_EQ(spk::branch_pays(c.x.a.rows(), c.x.m, c.x.ta(), c.x.tb(), true), c.branch);
        // the numeric pass, which takes the same store, against one walk with the other one
        const result two = run(c.x, 1);
        const walked one = run_once(c.x, 1, true, -1, false, c.branch ? 0 : 1);
        ASSERT_TRUE(two.s);
        ASSERT_TRUE(one.s);
        EXPECT_EQ(two.rowptr, one.rowptr);
        EXPECT_EQ(two.colidx, one.colidx);
        expect_bits(two.vals, one.vals);
    }
}

// A faulty call gives the status of the two passes, the first fault as they meet it (a column of
// a later row before the values of an earlier one), on every thread count.
TEST(ProductOnce, FaultsAreTheTwoPassesFaults)
{
    const no_threshold guard;
    std::mt19937_64 rng(11);
    const operands base = random_operands(rng, 40, 10, 12, 3, 2);
    struct change {
        const char* what;
        void (*apply)(operands&);
    };
    const change cases[] = {
        {"B with other states", [](operands& x) { x.states_b = 3; x.vb.resize(x.vb.size() / 2 * 3); }},
        {"short vals of A", [](operands& x) { x.va.resize(x.va.size() - 2); }},
        {"short vals of B", [](operands& x) { x.vb.resize(x.vb.size() - 2); }},
        {"short vals of B, a bad column later", [](operands& x) {
             x.vb.resize(x.vb.size() - 2 * x.b.colidx.size() / 2);
             x.b.colidx.back() = 99;
         }},
        {"a row of B out of range", [](operands& x) { x.a.colidx[x.a.colidx.size() / 2] = 11; }},
        {"a column of C out of range", [](operands& x) { x.m = 5; }},
        {"a row of B outside its colidx", [](operands& x) { x.b.rowptr[4] = 999; x.b.rowptr.back() = 999; }},
        {"a row of A outside its colidx", [](operands& x) { x.a.rowptr[20] = 0; }},
    };
    for (const change& c : cases) {
        operands x = base;
        c.apply(x);
        const i64 n = base.a.rows();
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            const spk::run_opts opts{threads};
            std::vector<i64> rowptr(static_cast<std::size_t>(n + 1)), rp2 = rowptr, colidx(4000);
            std::vector<double> vals(8000);
            status want = spk::product_check(n, x.ta(), x.tb());
            if (want) want = run(x, threads).s;
            i64 nnz = 0;
            const status got = spk::product_all(n, x.m, x.ta(), x.tb(), {out(rowptr, 3), out(colidx, 4), out(vals, 5)}, opts, &nnz);
            EXPECT_FALSE(got);
            expect_same_status(got, want);
            const status want_pattern = run_pattern(x, threads).s;
            const status got_pattern = spk::pattern_all(n, x.m, x.ta(), x.tb(), {out(rp2, 3), out(colidx, 4), {}}, opts, &nnz);
            expect_same_status(got_pattern, want_pattern);
            spk::walk_plan plan;
            ASSERT_TRUE(spk::product_bound(n, x.m, x.ta(), x.tb(), opts, &plan));
            for (bool branch : {false, true}) {  // either store meets the faults alike
                plan.branch = branch;
                expect_same_status(spk::product_all(n, x.m, x.ta(), x.tb(), {out(rowptr, 3), out(colidx, 4), out(vals, 5)}, opts, &nnz, &plan), want);
                expect_same_status(spk::pattern_all(n, x.m, x.ta(), x.tb(), {out(rp2, 3), out(colidx, 4), {}}, opts, &nnz, &plan), want_pattern);
            }
            spk::walk_shares shares;
            expect_same_status(spk::product_walk(n, x.m, x.ta(), x.tb(), {out(rowptr, 3), out(colidx, 4), out(vals, 5)}, opts, &shares), want);
            expect_same_status(spk::pattern_walk(n, x.m, x.ta(), x.tb(), {out(rp2, 3), out(colidx, 4), {}}, opts, &shares), want_pattern);
        }
    }
}
