// multifactor_test: bond2_colidx, outer2_pattern and outer3_pattern as modules in the stand-in host.
#include <gtest/gtest.h>

#include "tests/support/multifactor_reference.h"
#include "host_util.h"

using i64 = std::int64_t;
using standin::array;
using hostutil::args;
using hostutil::call;

namespace {

// Checks the pattern plug-ins on random inputs against a reference that replaces one index of A at
// a time, starting with the last. The first test hands outer3_pattern the reference's counts and
// pointers and compares its columns with the reference's. The second calls the plug-ins that need
// no counts, checks their row pointers against the reference, and then passes those same pointers
// to the older kernels, whose columns must be equal. The pointer checks have to come first, since
// the older kernels' inputs are derived from them.
array i(std::vector<i64> v) { return standin::int64s(v); }
// The shape is passed in rather than worked out from the data, so an A without entries still goes
// in with its two or three index columns, as 0-by-2 or 0-by-3.
array mat(std::vector<i64> v, std::size_t rows, std::size_t cols) { return standin::int64s(v, rows, cols); }

}  // namespace

TEST(MultifactorHost, RandomOuter3MatchesTheReference)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 20; trial++) {
        // A may have no rows at all (0 to 14), but both extents are at least 1, so there is always
        // an index to draw.
        const i64 nrows = static_cast<i64>(rng() % 15), nj = 1 + static_cast<i64>(rng() % 6), nk = 1 + static_cast<i64>(rng() % 6);
        const mfref::csr b = mfref::random_matrix(rng, nj, nk, 2, true);
        const mfref::tensor a = mfref::random_left(rng, nrows, {nj, nj, nj}, 3);
        // Each step works on the result of the one before: index 2 gives t1, index 1 gives t2, and
        // index 0 gives the final result.
        const mfref::tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
        // Ranking gives the result a fourth column, which is why r is read with 4 columns below
        // and the intermediates with 3.
        const mfref::tensor r = mfref::ranked_triples(mfref::step(t2, b, 0, true), nk);
        const auto ap = mfref::rowptr_of(a), p1 = mfref::rowptr_of(t1), p2 = mfref::rowptr_of(t2), pr = mfref::rowptr_of(r);
        args in;
        in.add(i({nrows})).add(i({nj})).add(i({nk})).add(i(ap));
        in.add(mat(mfref::colidx_of(a, 3), static_cast<std::size_t>(ap.back() - 1), 3));
        // The counts go in from the final result back to the first intermediate, each being the
        // last row pointer less one. The pointers of t2 and t1 follow in the same order.
        in.add(i(b.rowptr)).add(i(b.colidx)).add(i({pr.back() - 1})).add(i({p2.back() - 1})).add(i({p1.back() - 1}));
        in.add(i(p2)).add(i(p1));
        const standin::outcome o = call(hostutil::plugin("outer3_pattern"), 3, in);
        ASSERT_FALSE(o.raised) << o.text;
        // The outputs come in that order too: the final result, then t2, then t1.
        ASSERT_EQ(standin::int64_values(o.out[0].get()), mfref::colidx_of(r, 4));
        ASSERT_EQ(standin::int64_values(o.out[1].get()), mfref::colidx_of(t2, 3));
        ASSERT_EQ(standin::int64_values(o.out[2].get()), mfref::colidx_of(t1, 3));
    }
}


namespace {

// A shape of the one-call tests: rows of A (and `extra` rows of its rowptr past them), the
// extents, A's and B's mean entries a row (empty rows and repeated entries of A come with them).
struct one_call_shape {
    i64 nrows, nj, nk, per_row_a, per_row_b, extra;
};

// The first two shapes have no rows. In the second, two extra pointers follow the single 1, giving
// {1, 1, 1}. The last has rows but a mean of zero entries of A.
const one_call_shape one_call_shapes[] = {
    {0, 2, 3, 2, 2, 0}, {0, 2, 3, 2, 2, 2}, {1, 1, 1, 1, 1, 0}, {6, 2, 2, 3, 1, 0},
    {15, 3, 4, 2, 2, 1}, {20, 6, 5, 4, 3, 0}, {40, 2, 8, 6, 1, 3}, {12, 5, 3, 0, 2, 0},
};

// Row pointers of a tensor with `extra` copies of its end after them.
std::vector<i64> padded(std::vector<i64> p, i64 extra)
{
    // With extra = 2, {1, 3, 3, 4} becomes {1, 3, 3, 4, 4, 4}: the added rows are empty and the
    // last element is still one past the total. p must not be empty, since back() is read even
    // when extra is 0.
    p.insert(p.end(), static_cast<std::size_t>(extra), p.back());
    return p;
}

std::vector<i64> values(const standin::outcome& o, int k) { return standin::int64_values(o.out[static_cast<std::size_t>(k)].get()); }

}  // namespace

// bond2_pattern, outer2_pairs and outer3_triples: row pointers of the reference's counts (each as
// long as a_rowptr, its tail holding the total), and columns those of the old kernel called with
// these counts and pointers, bit for bit.
TEST(MultifactorHost, OneCallGivesTheOldKernelsColumnsWithTheirCounts)
{
    // One generator serves all shapes and trials, so adding, removing or reordering a shape
    // changes the random inputs of those after it.
    std::mt19937_64 rng(57);
    for (const one_call_shape& s : one_call_shapes)
        for (int trial = 0; trial < 3; trial++) {
            SCOPED_TRACE("nrows " + std::to_string(s.nrows) + ", nj " + std::to_string(s.nj) + ", nk " +
                         std::to_string(s.nk) + ", trial " + std::to_string(trial));
            const i64 nj = s.nj, nk = s.nk;
            // bond2: B nj x nk, C nj x (nk + 1), unsorted
            {
                const mfref::csr b = mfref::random_matrix(rng, nj, nk, s.per_row_b, false);
                // C gets one column more than B, so the two extents differ and mixing them up can
                // show in the result.
                const mfref::csr c = mfref::random_matrix(rng, nj, nk + 1, s.per_row_b, false);
                const mfref::tensor a = mfref::random_left(rng, s.nrows, {nj, nj}, s.per_row_a);
                // A's second index goes through C first, giving T, and then the first index goes
                // through B, giving R.
                const mfref::tensor t = mfref::step(a, c, 1, false), r = mfref::step(t, b, 0, false);
                const auto ap = padded(mfref::rowptr_of(a), s.extra);
                // The list is built afresh on each use: once as the whole input of the new
                // plug-in, and once as the leading inputs of the older kernel, which takes the
                // counts and pointers after them.
                const auto inputs = [&] {
                    args in;
                    in.add(i({s.nrows})).add(i({nj})).add(i({nk})).add(i({nk + 1})).add(i(ap));
                    in.add(mat(mfref::colidx_of(a, 2), static_cast<std::size_t>(ap.back() - 1), 2));
                    in.add(i(b.rowptr)).add(i(b.colidx)).add(i(c.rowptr)).add(i(c.colidx));
                    return in;
                };
                const standin::outcome o = call(hostutil::plugin("bond2_pattern"), 4, inputs());
                ASSERT_FALSE(o.raised) << o.text;
                ASSERT_EQ(values(o, 0), padded(mfref::rowptr_of(r), s.extra));
                ASSERT_EQ(values(o, 2), padded(mfref::rowptr_of(t), s.extra));
                args old = inputs();
                // back() gives the total even with padded pointers, because the tail repeats it:
                // {1, 3, 3, 4, 4} means 3 entries.
                old.add(i({values(o, 0).back() - 1})).add(i({values(o, 2).back() - 1})).add(i(values(o, 2)));
                const standin::outcome w = call(hostutil::plugin("bond2_colidx"), 2, old);
                ASSERT_FALSE(w.raised) << w.text;
                // Pointers and columns alternate in the new plug-in's outputs, so its columns at 1
                // and 3 match the older kernel's outputs 0 and 1.
                ASSERT_EQ(values(o, 1), values(w, 0));
                ASSERT_EQ(values(o, 3), values(w, 1));
            }
            // outer2 and outer3: B nj x nk, sorted rows; A's indices rows of B
            const mfref::csr b = mfref::random_matrix(rng, nj, nk, s.per_row_b, true);
            {
                const mfref::tensor a = mfref::random_left(rng, s.nrows, {nj, nj}, s.per_row_a);
                const mfref::tensor t = mfref::step(a, b, 1, false), r = mfref::step(t, b, 0, true);
                const auto ap = padded(mfref::rowptr_of(a), s.extra);
                const auto inputs = [&] {
                    args in;
                    // Only one column extent is passed here, since both indices go through the
                    // same B.
                    in.add(i({s.nrows})).add(i({nj})).add(i({nk})).add(i(ap));
                    in.add(mat(mfref::colidx_of(a, 2), static_cast<std::size_t>(ap.back() - 1), 2));
                    in.add(i(b.rowptr)).add(i(b.colidx));
                    return in;
                };
                const standin::outcome o = call(hostutil::plugin("outer2_pairs"), 4, inputs());
                ASSERT_FALSE(o.raised) << o.text;
                ASSERT_EQ(values(o, 0), padded(mfref::rowptr_of(r), s.extra));
                ASSERT_EQ(values(o, 2), padded(mfref::rowptr_of(t), s.extra));
                args old = inputs();
                old.add(i({values(o, 0).back() - 1})).add(i({values(o, 2).back() - 1})).add(i(values(o, 2)));
                const standin::outcome w = call(hostutil::plugin("outer2_pattern"), 2, old);
                ASSERT_FALSE(w.raised) << w.text;
                ASSERT_EQ(values(o, 1), values(w, 0));
                ASSERT_EQ(values(o, 3), values(w, 1));
            }
            {
                const mfref::tensor a = mfref::random_left(rng, s.nrows, {nj, nj, nj}, s.per_row_a);
                const mfref::tensor t1 = mfref::step(a, b, 2, false), t2 = mfref::step(t1, b, 1, true);
                // The result is not ranked as in the first test: only its row pointers are used
                // here, and its columns are compared with the older kernel's.
                const mfref::tensor r = mfref::step(t2, b, 0, true);
                const auto ap = padded(mfref::rowptr_of(a), s.extra);
                const auto inputs = [&] {
                    args in;
                    in.add(i({s.nrows})).add(i({nj})).add(i({nk})).add(i(ap));
                    in.add(mat(mfref::colidx_of(a, 3), static_cast<std::size_t>(ap.back() - 1), 3));
                    in.add(i(b.rowptr)).add(i(b.colidx));
                    return in;
                };
                // Six outputs: pointers at 0, 2 and 4 and columns at 1, 3 and 5, for the result,
                // t2 and t1.
                const standin::outcome o = call(hostutil::plugin("outer3_triples"), 6, inputs());
                ASSERT_FALSE(o.raised) << o.text;
                ASSERT_EQ(values(o, 0), padded(mfref::rowptr_of(r), s.extra));
                ASSERT_EQ(values(o, 2), padded(mfref::rowptr_of(t2), s.extra));
                ASSERT_EQ(values(o, 4), padded(mfref::rowptr_of(t1), s.extra));
                args old = inputs();
                old.add(i({values(o, 0).back() - 1})).add(i({values(o, 2).back() - 1})).add(i({values(o, 4).back() - 1}));
                // Only the intermediates' pointers are passed. Of the final result the older
                // kernel gets just the count.
                old.add(i(values(o, 2))).add(i(values(o, 4)));
                const standin::outcome w = call(hostutil::plugin("outer3_pattern"), 3, old);
                ASSERT_FALSE(w.raised) << w.text;
                ASSERT_EQ(values(o, 1), values(w, 0));
                ASSERT_EQ(values(o, 3), values(w, 1));
                ASSERT_EQ(values(o, 5), values(w, 2));
            }
        }
}
