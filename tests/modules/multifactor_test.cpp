// multifactor_test: bond2_colidx, outer2_pattern and outer3_pattern as modules in the stand-in host.
#include <gtest/gtest.h>

#include "tests/support/multifactor_reference.h"
#include "host_util.h"

using i64 = std::int64_t;
using standin::array;
using hostutil::args;
using hostutil::call;

namespace {

array i(std::vector<i64> v) { return standin::int64s(v); }
array mat(std::vector<i64> v, std::size_t rows, std::size_t cols) { return standin::int64s(v, rows, cols); }

}  // namespace

TEST(MultifactorHost, RandomOuter3MatchesTheReference)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 20; trial++) {
        const i64 nrows = static_cast<i64>(rng() % 15), nj = 1 + static_cast<i64>(rng() % 6), nk = 1 + static_cast<i64>(rng() % 6);
        const mfref::csr b = mfref::random_matrix(rng, nj, nk, 2, true);
        const mfref::tensor a = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
        const mfref::tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
        const mfref::tensor r = mfref::ranked_triples(mfref::step(t2, b, 0, true), nk);
        const auto ap = mfref::rowptr_of(a), p1 = mfref::rowptr_of(t1), p2 = mfref::rowptr_of(t2), pr = mfref::rowptr_of(r);
        args in;
        in.add(i({nrows})).add(i({nj})).add(i({nk})).add(i(ap));
        in.add(mat(mfref::colidx_of(a, 3), static_cast<std::size_t>(ap.back() - 1), 3));
        in.add(i(b.rowptr)).add(i(b.colidx)).add(i({pr.back() - 1})).add(i({p2.back() - 1})).add(i({p1.back() - 1}));
        in.add(i(p2)).add(i(p1));
        const standin::outcome o = call(hostutil::plugin("outer3_pattern"), 3, in);
        ASSERT_FALSE(o.raised) << o.text;
        ASSERT_EQ(standin::int64_values(o.out[0].get()), mfref::colidx_of(r, 4));
        ASSERT_EQ(standin::int64_values(o.out[1].get()), mfref::colidx_of(t2, 3));
        ASSERT_EQ(standin::int64_values(o.out[2].get()), mfref::colidx_of(t1, 3));
    }
}

