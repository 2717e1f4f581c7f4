// stop_test: a long call asked to stop (the host's interrupt) ends early as interrupted.
//
// On one thread and on several; a flag that never asks changes nothing. The flag is asked by work
// done (values moved or added, labels written), so a call of few terms or rows but many states
// asks it as often as one of many terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "core/convert.h"
#include "core/gather.h"
#include "core/labels.h"
#include "core/mtimes.h"
#include "core/multifactor.h"
#include "core/pattern.h"
#include "core/product.h"
#include "core/regroup.h"
#include "core/scale.h"
#include "core/values.h"
#include "tests/support/csc.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::status;

namespace {

using support::in;
using support::out;

// Four rows of A with k entries each, every one selecting B's row 1 of k columns: k*k
// candidates a row, more than two polls' worth.
constexpr i64 k = 3000;
static_assert(k * k > 2 * spk::poll_every);
const std::vector<i64> a_rowptr{1, k + 1, 2 * k + 1, 3 * k + 1, 4 * k + 1}, a_colidx(4 * k, 1), b_rowptr{1, k + 1},
    b_colidx = [] {
    std::vector<i64> v(k);
    for (i64 c = 0; c < k; c++) v[static_cast<std::size_t>(c)] = c + 1;
    return v;
}();
const std::vector<double> a_vals(4 * k, 1.0), b_vals(k, 2.0);
const spk::tensor_in a{in(a_rowptr, 3), in(a_colidx, 4), 4 * k, in(a_vals, 5), 1};
const spk::tensor_in b{in(b_rowptr, 5), in(b_colidx, 6), k, {}, 0};
const spk::tensor_in bv{in(b_rowptr, 6), in(b_colidx, 7), k, in(b_vals, 8), 1};

// R x K with every element an entry, as the host keeps a sparse matrix.
support::csc dense_csc(i64 rows, i64 cols)
{
    support::csc m{rows, cols, {0}, {}, {}};
    for (i64 j = 0; j < cols; j++) {
        for (i64 i = 0; i < rows; i++) m.rowidx.push_back(i), m.x.push_back(1.0);
        m.colptr.push_back(static_cast<i64>(m.rowidx.size()));
    }
    return m;
}
const support::csc& mt_a()
{
    static const support::csc m = dense_csc(64, 1024);
    return m;
}
const support::csc& mt_b()
{
    static const support::csc m = dense_csc(1024, 1024);
    return m;
}
std::vector<i64>& mt_count()
{
    static std::vector<i64> cp = [] {
        std::vector<i64> c(1025);
        EXPECT_TRUE(spk::mtimes_count(mt_a().in(1), mt_b().in(2), c.data()));
        return c;
    }();
    return cp;
}

int polls = 0;
bool ask_after_one() { return ++polls > 1; }  // the first poll lets the call go on
bool never() { return ++polls < 0; }
bool ask_at_once() { return ++polls > 0; }

struct kernel {
    const char* name;
    std::function<status(const spk::run_opts&)> run;
};

std::vector<kernel> kernels()
{
    static std::vector<i64> rowptr(5), colidx(static_cast<std::size_t>(4 * k)), terms(static_cast<std::size_t>(k * k));
    static std::vector<double> term_vals(static_cast<std::size_t>(k * k));
    // A pair tensor: one entry (1, 1) whose phases each reach B's k columns.
    static const std::vector<i64> pa_rowptr{1, 2}, pa_colidx{1, 1}, t_rowptr{1, k + 1};
    static std::vector<i64> t(static_cast<std::size_t>(2 * k)), r(static_cast<std::size_t>(2 * k * k));
    return {
        {"bond1_rowptr", [](const spk::run_opts& o) { return spk::bond1_rowptr(4, k, a, b, out(rowptr, 3), o); }},
        {"bond1_colidx", [](const spk::run_opts& o) { return spk::bond1_colidx(4, k, a, b, out(colidx, 7), o); }},
        {"expand_vals_colidx",
         [](const spk::run_opts& o) {
             return spk::expand_vals_colidx(1, {{1, 11}, {1, 12}}, a, b, out(term_vals, 10), out(terms, 10), o);
         }},
        {"product_vals",
         [](const spk::run_opts& o) {
             static std::vector<i64> rowptr_c(5), colidx_c(static_cast<std::size_t>(4 * k));
             static std::vector<double> vals_c(static_cast<std::size_t>(4 * k));
             if (status s = spk::bond1_rowptr(4, k, a, bv, out(rowptr_c, 3)); !s) return s;
             return spk::product_vals(4, k, a, bv, in(rowptr_c), out(colidx_c, 4), out(vals_c, 5), o);
         }},
        // C = A*B on host matrices: every column of B (1024 x 1024, full of entries) selects all
        // 1024 columns of A (64 x 1024, likewise): 2^26 terms, four blocks of several polls
        {"mtimes_count", [](const spk::run_opts& o) { return spk::mtimes_count(mt_a().in(1), mt_b().in(2), mt_count().data(), o); }},
        {"mtimes_sparse",
         [](const spk::run_opts& o) {
             static support::csc c{64, 1024, std::vector<i64>(1025), std::vector<i64>(64 * 1024), std::vector<double>(64 * 1024)};
             const spk::csc_in ma = mt_a().in(1), mb = mt_b().in(2);
             const spk::csc_out mc{c.colptr.data(), c.rowidx.data(), c.x.data(), 64 * 1024, 3};
             return spk::mtimes_sparse(&ma, &mb, 1, mt_count().data(), &mc, o);
         }},
        {"mtimes_full",
         [](const spk::run_opts& o) {
             static std::vector<double> c(64 * 1024);
             std::fill(c.begin(), c.end(), 0.0);
             return spk::mtimes_full(mt_a().in(1), mt_b().in(2), out(c, 3), o);
         }},
        {"contract_pair_pattern", [](const spk::run_opts& o) {
             // T = A*C reaches k pairs; R = T*B reaches k*k
             const spk::tensor_in pa{in(pa_rowptr, 5), in(pa_colidx, 6), 1, {}, 0};
             return spk::contract_pair_pattern({1, 1, k, k}, pa, b, b, {in(t_rowptr, 13), out(t, 12), k},
                                                {out(r, 11), k * k}, o);
         }},
        {"bond2_pattern", [](const spk::run_opts& o) {
             // the same, each phase counted and then filled
             struct room final : spk::tuples_maker {
                 std::vector<i64> v[5];
                 spk::index_out rowptr(int j, i64 rows) override { return make(j, rows); }
                 spk::index_out tuples(int j, i64 len, i64 cols) override { return make(j, len * cols); }
                 bool failed() const override { return false; }
                 spk::index_out make(int j, i64 n)
                 {
                     v[j].assign(static_cast<std::size_t>(n), 0);
                     return {v[j].data(), n, 5};
                 }
             } made;
             const spk::tensor_in pa{in(pa_rowptr, 5), in(pa_colidx, 6), 1, {}, 0};
             return spk::bond2_pattern({1, 1, k, k}, pa, b, b, 2, made, o);
         }},
        {"regroup_occupied", [](const spk::run_opts& o) {
             // one row of more than a poll's worth of entries, its column moved into the row
             static const std::vector<i64> rp{1, spk::poll_every + 2}, ci = [] {
                 std::vector<i64> v(static_cast<std::size_t>(spk::poll_every + 1));
                 for (std::size_t e = 0; e < v.size(); e++) v[e] = static_cast<i64>(e % 4096) + 1;
                 return v;
             }();
             static const std::vector<i64> ext{1, 4096}, to_rows{2};
             const spk::tensor_in ta{in(rp, 1), in(ci, 2), spk::poll_every + 1, {}, 0};
             const spk::regroup_plan g{in(ext, 4), 1, in(to_rows, 5), false, {}};
             spk::regroup_rows held;
             return spk::regroup_occupied(ta, 1, g, &held, o);
         }},
    };
}

}  // namespace

TEST(Stop, AskedCallsEndEarlyUnaskedOnesRunToTheirEnd)
{
    for (const kernel& kn : kernels()) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(kn.name) + " on " + std::to_string(threads) + " threads");
            i64 saved = spk::pattern_threads_from;
            spk::pattern_threads_from = 0;  // the pattern passes split A's 4 rows when asked

            spk::stop_flag asked;
            asked.poll = ask_after_one;
            polls = 0;
            EXPECT_EQ(kn.run({threads, &asked}).code, status::interrupted);
            EXPECT_GE(polls, 2) << "polled until it asked";

            spk::stop_flag quiet;
            quiet.poll = never;
            polls = 0;
            EXPECT_TRUE(kn.run({threads, &quiet}));
            EXPECT_GE(polls, 1) << "a call this long asks at least once";

            spk::stop_flag already;  // asked on another thread: no poll, the flag alone
            already.requested = true;
            EXPECT_EQ(kn.run({threads, &already}).code, status::interrupted);

            EXPECT_TRUE(kn.run({threads, nullptr}));
            spk::pattern_threads_from = saved;
        }
    }
}

// The threaded column pass walks its blocks once, each into its own part, and then copies the
// parts into place: whichever of its polls asks, the call ends interrupted.
TEST(Stop, EveryPollOfTheThreadedColumnPassEndsTheCall)
{
    const i64 saved = spk::pattern_threads_from;
    spk::pattern_threads_from = 0;  // A's 4 rows in 4 blocks
    std::vector<i64> colidx(static_cast<std::size_t>(4 * k));
    auto run = [&](bool (*poll)()) {
        spk::stop_flag flag;
        flag.poll = poll;
        polls = 0;
        return spk::bond1_colidx(4, k, a, b, out(colidx, 7), {4, &flag});
    };
    ASSERT_TRUE(run(never));
    const int quiet_polls = polls;
    ASSERT_GE(quiet_polls, 2) << "the walk polls on the way";
    static int ask_at = 0;
    for (ask_at = 1; ask_at <= quiet_polls; ask_at++) {
        SCOPED_TRACE("poll " + std::to_string(ask_at) + " of " + std::to_string(quiet_polls) + " asks");
        EXPECT_EQ(run([] { return ++polls >= ask_at; }).code, status::interrupted);
        EXPECT_EQ(polls, ask_at) << "no poll after the one that asked";
    }
    spk::pattern_threads_from = saved;
}

namespace {

// Each call does about 1.5 * poll_every units of work in far fewer terms, rows or blocks than
// poll_every: the flag must be asked at least once. check(): the outputs of the call run to
// its end.
constexpr i64 work = spk::poll_every * 3 / 2;

struct heavy {
    const char* name;
    std::function<status(const spk::run_opts&)> run;
    std::function<bool()> check;
};

std::vector<heavy> heavy_calls()
{
    using std::vector;
    using sz = std::size_t;
    // One entry of A with S states selecting B's row of T entries: T terms, each a sum of S
    // states in blocks of one, T*S additions; with the columns of C, T*(S+1) values.
    static constexpr i64 S = 1024, T = work / S;
    static const vector<i64> va_rowptr{1, 2}, va_colidx{1}, vb_rowptr{1, T + 1}, vb_colidx = [] {
        vector<i64> v(static_cast<sz>(T));
        for (i64 c = 0; c < T; c++) v[static_cast<sz>(c)] = c + 1;
        return v;
    }();
    static const vector<double> va_vals(static_cast<sz>(S), 0.5);
    static vector<double> term_vals;
    static vector<i64> term_colidx;
    auto va = [] { return spk::tensor_in{in(va_rowptr, 3), in(va_colidx, 4), 1, in(va_vals, 5), S}; };
    auto vb = [] { return spk::tensor_in{in(vb_rowptr, 6), in(vb_colidx, 7), T, {}, 0}; };
    auto sums_ok = [] {
        for (double x : term_vals)
            if (x != 0.5 * S) return false;
        return true;
    };

    // A gather of one row of E entries and S2 states, listed n times: n*E*(S2+1) elements moved.
    static constexpr i64 E = 64, S2 = 64, n = work / (E * (S2 + 1)) + 1;
    static const vector<i64> g_rowptr{1, E + 1}, g_pick(static_cast<sz>(n), 1), g_colidx(static_cast<sz>(E), 7);
    static const vector<double> g_vals(static_cast<sz>(E * S2), 2.5);
    static vector<i64> d_rowptr, d_colidx;
    static vector<double> d_vals;

    // A dense 2048 x M matrix scaled: M*2048 products.
    static constexpr i64 m = 2048, M = work / m + 1;
    static const vector<double> dense_a(static_cast<sz>(m * M), 3.0), v(static_cast<sz>(M), 2.0);
    static vector<double> c;

    // R rows of one block covering labels 1..L: R*L labels written into L.
    static constexpr i64 L = 1 << 16, R = work / L + 1;
    static const vector<i64> blkptr = [] {
        vector<i64> p(static_cast<sz>(2 * R), L + 1);  // R x 2, column-major
        std::fill_n(p.begin(), R, 1);
        return p;
    }();
    static vector<i64> labels;
    return {
        {"expand_vals, summed in blocks of one state",
         [=](const spk::run_opts& o) {
             term_vals.assign(static_cast<sz>(T), 0);
             return spk::expand_vals(1, {{1, 11}, {1, 12}}, va(), vb(), out(term_vals, 10), o);
         },
         sums_ok},
        {"expand_vals_colidx, summed in blocks of one state",
         [=](const spk::run_opts& o) {
             term_vals.assign(static_cast<sz>(T), 0);
             term_colidx.assign(static_cast<sz>(T), 0);
             return spk::expand_vals_colidx(1, {{1, 11}, {1, 12}}, va(), vb(), out(term_vals, 10),
                                             out(term_colidx, 10), o);
         },
         [=] { return sums_ok() && term_colidx == vb_colidx; }},
        {"gather_rows, one row of many states",
         [](const spk::run_opts& o) {
             d_rowptr.assign(static_cast<sz>(n + 1), 0);
             d_colidx.assign(static_cast<sz>(n * E), 0);
             d_vals.assign(static_cast<sz>(n * E * S2), 0);
             const spk::tensor_in src{in(g_rowptr, 1), in(g_colidx, 2), E, in(g_vals, 3), S2};
             return spk::gather_rows(src, in(g_pick, 5), n,
                                      {out(d_rowptr, 1), out(d_colidx, 2), n * E, out(d_vals, 3), S2}, o);
         },
         [] { return d_rowptr[static_cast<sz>(n)] == n * E + 1 && d_vals.back() == 2.5 && d_colidx.back() == 7; }},
        {"scale_rows", [](const spk::run_opts& o) {
             c.assign(static_cast<sz>(m * M), 0);
             return spk::scale_rows({in(dense_a, 1), m, M}, in(v, 2), out(c, 1), o);
         },
         [] { return c.back() == 6.0; }},
        {"scale_columns", [](const spk::run_opts& o) {
             c.assign(static_cast<sz>(m * M), 0);
             return spk::scale_columns({in(dense_a, 1), m, M}, in(v, 2), out(c, 1), o);
         },
         [] { return c.back() == 6.0; }},
        {"mtimes_scalar_full, every element of M", [](const spk::run_opts& o) {
             c.assign(static_cast<sz>(work), 0);
             static const vector<double> mm(static_cast<sz>(work), 1.5), two{2.0};
             const spk::csc_in z{1, 1, nullptr, nullptr, two.data(), nullptr, 1, 1};
             return spk::mtimes_scalar_full(z, {1, work, nullptr, nullptr, mm.data(), nullptr, work, 2}, true, out(c, 3), o);
         },
         [] { return c.back() == 3.0; }},
        {"label_spans, every row's block over all labels", [](const spk::run_opts& o) {
             labels.assign(static_cast<sz>(L), 0);
             return spk::label_spans({in(blkptr, 1), R, 1, {}}, out(labels, 2), o);
         },
         [] { return labels.front() == 1 && labels.back() == 1; }},
    };
}

}  // namespace

TEST(Stop, WorkNotTermsOrRowsSpacesTheAsks)
{
    for (const heavy& h : heavy_calls()) {
        SCOPED_TRACE(h.name);
        spk::stop_flag quiet;
        quiet.poll = never;
        polls = 0;
        EXPECT_TRUE(h.run({1, &quiet}));
        EXPECT_GE(polls, 1) << "about 1.5 * poll_every units of work ask at least once";
        EXPECT_TRUE(h.check()) << "a flag that never asks changes nothing";

        spk::stop_flag asked;
        asked.poll = ask_at_once;
        polls = 0;
        EXPECT_EQ(h.run({1, &asked}).code, status::interrupted);
        EXPECT_EQ(polls, 1) << "no poll after the one that asked";

        spk::stop_flag already;
        already.requested = true;
        EXPECT_EQ(h.run({1, &already}).code, status::interrupted);
    }
}

namespace {

// What a converter wrote, compared whole.
struct converted {
    std::vector<i64> a, b;
    std::vector<double> x;
    bool operator==(const converted&) const = default;
};

// A converter on a workload whose work lies mostly in one walk (a sort of many entries, the
// union of full states, many columns, many rows), at least `asks` times poll_every units of it.
struct converter {
    const char* name;
    int threads, asks;
    std::function<status(converted&, const spk::run_opts&)> run;
};

std::vector<converter> converters()
{
    using std::vector;
    using sz = std::size_t;
    // n entries of two index columns (1, random): every comparison reads both
    static constexpr i64 n = i64{1} << 19;
    static const vector<i64> one_row{1, n + 1}, tuples = [] {
        vector<i64> v(2 * n, 1);
        std::mt19937_64 rng(7);
        for (i64 e = 0; e < n; e++) v[static_cast<sz>(n + e)] = static_cast<i64>(rng() % 1000000) + 1;
        return v;
    }();
    static const vector<i64> list_rows = [] {
        vector<i64> v(n);
        std::mt19937_64 rng(8);
        for (i64& r : v) r = static_cast<i64>(rng() % 1000) + 1;
        return v;
    }();
    // many rows of 4 entries, each in descending order
    static constexpr i64 rows4 = i64{1} << 18;
    static const vector<i64> rowptr4 = [] {
        vector<i64> v(rows4 + 1);
        for (i64 i = 0; i <= rows4; i++) v[static_cast<sz>(i)] = 4 * i + 1;
        return v;
    }(), cols4 = [] {
        vector<i64> v(2 * 4 * rows4, 1);
        for (i64 e = 0; e < 4 * rows4; e++) v[static_cast<sz>(4 * rows4 + e)] = 4 - e % 4;
        return v;
    }();
    // two full states of zeros: every element walked, nothing stored
    static constexpr i64 side = 2048;
    static const vector<double> zeros(side * side, 0.0);
    static const spk::csc_in full{side, side, nullptr, nullptr, zeros.data(), nullptr, side * side, 1};
    static const spk::csc_in states[2] = {full, full};
    // many rows of one entry each, or one row of them all; one empty row in many columns, three states
    static constexpr i64 rows1 = i64{1} << 22, wide = i64{1} << 21;
    static const vector<i64> rowptr1 = [] {
        vector<i64> v(rows1 + 1);
        for (i64 i = 0; i <= rows1; i++) v[static_cast<sz>(i)] = i + 1;
        return v;
    }(), cols1 = [] {
        vector<i64> v(rows1);
        for (i64 e = 0; e < rows1; e++) v[static_cast<sz>(e)] = e % 1000 + 1;
        return v;
    }(), empty_row{1, 1}, long_row{1, rows1 + 1}, no_cols;
    // rows that each reach entries 1..1000, between empty ones (1001 to 1): much work, little memory
    static const vector<i64> every_other = [] {
        vector<i64> v(i64{1} << 15 | 1, 1);
        for (sz i = 1; i < v.size(); i += 2) v[i] = 1001;
        return v;
    }();
    static const vector<double> vals1(rows1, 1.0);
    const auto to_columns = [](const spk::tensor_in& t, i64 K, i64 entries, converted& c, const spk::run_opts& o) {
        const i64 outs = std::max<i64>(t.states, 1);
        c.a.assign(static_cast<sz>(outs * (K + 1)), 0);
        c.b.assign(static_cast<sz>(outs * std::max<i64>(entries, 1)), 0);
        c.x.assign(c.b.size(), 0);
        vector<spk::csc_out> m;
        for (i64 s = 0; s < outs; s++)
            m.push_back({c.a.data() + s * (K + 1), c.b.data() + s * entries, c.x.data() + s * entries, entries, 1});
        return spk::columns_of_rows(t, K, m.data(), o);
    };
    return {
        {"sort_rows, one row", 1, 8,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(2, 0), c.b.assign(tuples.size(), 0);
             return spk::sort_rows({in(one_row, 1), in(tuples, 2), n, {}, 0}, {out(c.a), out(c.b), n, {}, 0}, false, o);
         }},
        {"sort_rows, many short rows", 1, 6,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(rowptr4.size(), 0), c.b.assign(cols4.size(), 0);
             return spk::sort_rows({in(rowptr4, 1), in(cols4, 2), 4 * rows4, {}, 0},
                                   {out(c.a), out(c.b), 4 * rows4, {}, 0}, false, o);
         }},
        {"entries_of_list", 1, 8,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(1, 0);
             return spk::entries_of_list(in(list_rows, 1), 1000, {{}, in(tuples, 2), n, {}, 0}, c.a.data(), o);
         }},
        {"layout_of_list", 1, 8,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(1001, 0), c.b.assign(tuples.size(), 0);
             return spk::layout_of_list(in(list_rows, 1), 1000, {{}, in(tuples, 2), n, {}, 0},
                                        {out(c.a), out(c.b), n, {}, 0}, o);
         }},
        {"union_entries, full states", 1, 4,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(1, 0);
             return spk::union_entries(states, 2, c.a.data(), o);
         }},
        {"rows_of_states, full states", 1, 4,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(side + 1, 0);
             return spk::rows_of_states(states, 2, out(c.a), out(c.b), out(c.x), o);
         }},
        {"reached_entries, many rows", 1, 2,
         [](converted& c, const spk::run_opts& o) {
             c.a.assign(1, 0);
             return spk::reached_entries({in(every_other, 1), in(cols1, 2), 1000, {}, 0}, 1000, c.a.data(), o);
         }},
        {"columns_of_rows, many columns", 1, 3,
         [=](converted& c, const spk::run_opts& o) {
             return to_columns(spk::tensor_in{in(empty_row, 1), in(no_cols, 2), 0, {nullptr, 0, 3}, 3}, wide, 0, c, o);
         }},
        {"columns_of_rows, one long row", 1, 3,
         [=](converted& c, const spk::run_opts& o) {
             return to_columns(spk::tensor_in{in(long_row, 1), in(cols1, 2), rows1, in(vals1, 3), 1}, 1000, rows1, c, o);
         }},
        {"columns_of_rows, many rows on threads", 4, 1,
         [=](converted& c, const spk::run_opts& o) {
             return to_columns(spk::tensor_in{in(rowptr1, 1), in(cols1, 2), rows1, in(vals1, 3), 1}, 1000, rows1, c, o);
         }},
    };
}

}  // namespace

// Every converter asks the flag as it goes, its sorts included: a flag that never asks is asked
// at least `asks` times and changes nothing; whichever ask says stop ends the call there, on the
// first, a middle and the last; a flag already set ends it too.
TEST(Stop, ConvertersAskAsTheyGoAndEndAtTheAskThatStops)
{
    const i64 saved = spk::to_columns_threads_from;
    spk::to_columns_threads_from = 0;
    for (const converter& cv : converters()) {
        SCOPED_TRACE(cv.name);
        converted plain, got;
        ASSERT_TRUE(cv.run(plain, {cv.threads, nullptr}));

        spk::stop_flag quiet;
        quiet.poll = never;
        polls = 0;
        EXPECT_TRUE(cv.run(got, {cv.threads, &quiet}));
        const int quiet_polls = polls;
        EXPECT_GE(quiet_polls, cv.asks) << "asked as the walk goes";
        EXPECT_TRUE(got == plain) << "a flag that never asks changes nothing";

        static int ask_at = 0;
        for (int at : {1, (quiet_polls + 1) / 2, quiet_polls}) {
            SCOPED_TRACE("poll " + std::to_string(at) + " of " + std::to_string(quiet_polls) + " asks");
            ask_at = at;
            spk::stop_flag asked;
            asked.poll = [] { return ++polls >= ask_at; };
            polls = 0;
            EXPECT_EQ(cv.run(got, {cv.threads, &asked}).code, status::interrupted);
            EXPECT_EQ(polls, at) << "no poll after the one that asked";
        }

        spk::stop_flag already;
        already.requested = true;
        EXPECT_EQ(cv.run(got, {cv.threads, &already}).code, status::interrupted);
    }
    spk::to_columns_threads_from = saved;
}
