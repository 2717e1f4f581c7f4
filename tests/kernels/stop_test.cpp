// stop_test: a long call asked to stop (the host's interrupt) ends early as interrupted.
//
// On one thread and on several; a flag that never asks changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "core/multifactor.h"
#include "core/pattern.h"
#include "core/product.h"
#include "core/values.h"
#include "tests/support/spans.h"

using i64 = core::index;
using core::status;

namespace {

using support::in;
using support::out;

// Four rows of A with k entries each, every one selecting B's row 1 of k columns: k*k
// candidates a row, more than two polls' worth.
constexpr i64 k = 3000;
static_assert(k * k > 2 * core::poll_every);
const std::vector<i64> a_rowptr{1, k + 1, 2 * k + 1, 3 * k + 1, 4 * k + 1}, a_colidx(4 * k, 1), b_rowptr{1, k + 1},
    b_colidx = [] {
    std::vector<i64> v(k);
    for (i64 c = 0; c < k; c++) v[static_cast<std::size_t>(c)] = c + 1;
    return v;
}();
const std::vector<double> a_vals(4 * k, 1.0), b_vals(k, 2.0);
const core::tensor_in a{in(a_rowptr, 3), in(a_colidx, 4), 4 * k, in(a_vals, 5), 1};
const core::tensor_in b{in(b_rowptr, 5), in(b_colidx, 6), k, {}, 0};
const core::tensor_in bv{in(b_rowptr, 6), in(b_colidx, 7), k, in(b_vals, 8), 1};

int polls = 0;
bool ask_after_one() { return ++polls > 1; }  // the first poll lets the call go on
bool never() { return ++polls < 0; }

struct kernel {
    const char* name;
    std::function<status(const core::run_opts&)> run;
};

std::vector<kernel> kernels()
{
    static std::vector<i64> rowptr(5), colidx(static_cast<std::size_t>(4 * k)), terms(static_cast<std::size_t>(k * k));
    static std::vector<double> term_vals(static_cast<std::size_t>(k * k));
    // A pair tensor: one entry (1, 1) whose phases each reach B's k columns.
    static const std::vector<i64> pa_rowptr{1, 2}, pa_colidx{1, 1}, t_rowptr{1, k + 1};
    static std::vector<i64> t(static_cast<std::size_t>(2 * k)), r(static_cast<std::size_t>(2 * k * k));
    return {
        {"bond1_rowptr", [](const core::run_opts& o) { return core::bond1_rowptr(4, k, a, b, out(rowptr, 3), o); }},
        {"bond1_colidx", [](const core::run_opts& o) { return core::bond1_colidx(4, k, a, b, out(colidx, 7), o); }},
        {"expand_vals_colidx",
         [](const core::run_opts& o) {
             return core::expand_vals_colidx(1, {{1, 11}, {1, 12}}, a, b, out(term_vals, 10), out(terms, 10), o);
         }},
        {"product_vals",
         [](const core::run_opts& o) {
             static std::vector<i64> rowptr_c(5), colidx_c(static_cast<std::size_t>(4 * k));
             static std::vector<double> vals_c(static_cast<std::size_t>(4 * k));
             if (status s = core::bond1_rowptr(4, k, a, bv, out(rowptr_c, 3)); !s) return s;
             return core::product_vals(4, k, a, bv, in(rowptr_c), out(colidx_c, 4), out(vals_c, 5), o);
         }},
        {"contract_pair_pattern", [](const core::run_opts& o) {
             // T = A*C reaches k pairs; R = T*B reaches k*k
             const core::tensor_in pa{in(pa_rowptr, 5), in(pa_colidx, 6), 1, {}, 0};
             return core::contract_pair_pattern({1, 1, k, k}, pa, b, b, {in(t_rowptr, 13), out(t, 12), k},
                                                {out(r, 11), k * k}, o);
         }},
    };
}

}  // namespace

TEST(Stop, AskedCallsEndEarlyUnaskedOnesRunToTheirEnd)
{
    for (const kernel& kn : kernels()) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(kn.name) + " on " + std::to_string(threads) + " threads");
            i64 saved = core::pattern_threads_from;
            core::pattern_threads_from = 0;  // the pattern passes split A's 4 rows when asked

            core::stop_flag asked;
            asked.poll = ask_after_one;
            polls = 0;
            EXPECT_EQ(kn.run({threads, &asked}).code, status::interrupted);
            EXPECT_GE(polls, 2) << "polled until it asked";

            core::stop_flag quiet;
            quiet.poll = never;
            polls = 0;
            EXPECT_TRUE(kn.run({threads, &quiet}));
            EXPECT_GE(polls, 1) << "a call this long asks at least once";

            core::stop_flag already;  // asked on another thread: no poll, the flag alone
            already.requested = true;
            EXPECT_EQ(kn.run({threads, &already}).code, status::interrupted);

            EXPECT_TRUE(kn.run({threads, nullptr}));
            core::pattern_threads_from = saved;
        }
    }
}

// The threaded column pass walks its blocks once, each into its own part, and then copies the
// parts into place: whichever of its polls asks, the call ends interrupted.
TEST(Stop, EveryPollOfTheThreadedColumnPassEndsTheCall)
{
    const i64 saved = core::pattern_threads_from;
    core::pattern_threads_from = 0;  // A's 4 rows in 4 blocks
    std::vector<i64> colidx(static_cast<std::size_t>(4 * k));
    auto run = [&](bool (*poll)()) {
        core::stop_flag flag;
        flag.poll = poll;
        polls = 0;
        return core::bond1_colidx(4, k, a, b, out(colidx, 7), {4, &flag});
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
    core::pattern_threads_from = saved;
}
