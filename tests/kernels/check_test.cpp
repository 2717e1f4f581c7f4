// check_test: a layout checked in full, against a table of faults and of layouts that hold.
#include <gtest/gtest.h>

#include <vector>

#include "core/check.h"
#include "tests/support/spans.h"

using i64 = spk::index;
using spk::fault;

namespace {

// Runs check_layout over a table of small layouts, each with the rules asked of it and the fault
// that has to come back. The table test wraps a row's vectors in spans, derives the entry count
// and compares the status down to kind, input, place and value; rows of kind none only have to
// pass. A second test gives a faultless layout with a raised stop flag and expects the walk to end
// as interrupted.
struct check_case {
    const char* what;
    std::vector<i64> rowptr, colidx;  // colidx nnz-by-k, column-major
    i64 k;
    std::vector<i64> extents;
    bool sorted;
    // -1 asks for no check. Otherwise nrows is held against the pointer count less one, and
    // vals_cols against the entry count.
    i64 nrows, vals_cols;
    fault::kind_t kind;  // none: the layout holds
    int input;
    // For colidx, at is the 1-based entry, not the position in the array: {1, 2, 2, 2, 1, 3} with
    // k 2 fails at entry 3, whose second column is 3. Count faults have at 0 and the count found
    // as value.
    i64 at, value;
};

// Rows {(1,2), (2,1)}, {}, {(2,2)}: sorted, extents 2 and 2.
const std::vector<i64> rp = {1, 3, 3, 4}, ci = {1, 2, 2, 2, 1, 2};

const check_case cases[] = {
    {"holds", rp, ci, 2, {2, 2}, true, 3, 3, fault::none, 0, 0, 0},
    {"holds with nothing asked", rp, ci, 2, {}, false, -1, -1, fault::none, 0, 0, 0},
    {"no rows, no entries", {1}, {}, 2, {}, true, 0, 0, fault::none, 0, 0, 0},
    {"empty rows", {1, 1, 1}, {}, 1, {}, true, 2, -1, fault::none, 0, 0, 0},
    {"rows other than nrows", rp, ci, 2, {}, false, 2, -1, fault::not_count, 1, 0, 4},
    {"no pointer", {}, {}, 1, {}, false, -1, -1, fault::short_array, 1, 0, 0},
    {"first pointer not 1", {2, 3, 3, 4}, ci, 2, {}, false, -1, -1, fault::bad_pointer, 1, 1, 2},
    {"decreasing", {1, 3, 2, 4}, ci, 2, {}, false, -1, -1, fault::decreasing, 1, 3, 2},
    {"last pointer short", {1, 3, 3, 3}, ci, 2, {}, false, -1, -1, fault::bad_pointer, 1, 4, 3},
    {"last pointer long", {1, 3, 3, 5}, ci, 2, {}, false, -1, -1, fault::bad_pointer, 1, 4, 5},
    {"index 0", rp, {1, 0, 2, 2, 1, 2}, 2, {}, false, -1, -1, fault::bad_index, 2, 2, 0},
    {"index past its extent", rp, {1, 2, 2, 2, 1, 3}, 2, {2, 2}, false, -1, -1, fault::bad_index, 2, 3, 3},
    {"index past the first extent", rp, ci, 2, {1, 2}, false, -1, -1, fault::bad_index, 2, 2, 2},
    {"unsorted", rp, {2, 1, 2, 1, 2, 2}, 2, {}, true, -1, -1, fault::unsorted, 2, 2, 0},
    {"unsorted, not asked", rp, {2, 1, 2, 1, 2, 2}, 2, {}, false, -1, -1, fault::none, 0, 0, 0},
    {"repeated tuple", rp, {1, 1, 2, 2, 2, 2}, 2, {}, true, -1, -1, fault::unsorted, 2, 2, 0},
    {"equal first column, second decides", rp, {1, 1, 2, 1, 2, 2}, 2, {}, true, -1, -1, fault::none, 0, 0, 0},
    {"vals short", rp, ci, 2, {}, false, -1, 2, fault::not_count, 3, 0, 2},
    {"vals long", rp, ci, 2, {}, false, -1, 4, fault::not_count, 3, 0, 4},
    {"extents of other count", rp, ci, 2, {2, 2, 2}, false, -1, -1, fault::not_count, 4, 0, 3},
};

}  // namespace

TEST(Check, EveryFaultOfTheTableIsTheFirstNamed)
{
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        const i64 nnz = static_cast<i64>(c.colidx.size()) / (c.k > 0 ? c.k : 1);
        // The last number in each span is the input a fault names. vals has no data here, so its
        // faults come from vals_cols alone.
        spk::tensor_in t{{c.rowptr.data(), static_cast<i64>(c.rowptr.size()), 1},
                         {c.colidx.data(), static_cast<i64>(c.colidx.size()), 2}, nnz, {nullptr, 0, 3}, 1};
        spk::layout_rules r{c.k, c.vals_cols, {c.extents.data(), static_cast<i64>(c.extents.size()), 4}, c.nrows,
                            c.sorted};
        const spk::status s = spk::check_layout(t, r, {});
        if (c.kind == fault::none) {
            EXPECT_TRUE(s);
            continue;
        }
        // A failed ASSERT leaves the whole test, so the cases after a wrong code are not run.
        ASSERT_EQ(s.code, spk::status::bad_input);
        EXPECT_EQ(s.why.kind, c.kind);
        EXPECT_EQ(s.why.input, c.input);
        EXPECT_EQ(s.why.at, c.at);
        EXPECT_EQ(s.why.value, c.value);
    }
}

TEST(Check, AStopRequestEndsTheWalk)
{
    std::vector<i64> rowptr(static_cast<std::size_t>(spk::poll_every) + 2);
    // All ones make poll_every + 1 empty rows, which hold no fault, so only the stop flag can end
    // the walk early.
    for (std::size_t i = 0; i < rowptr.size(); i++) rowptr[i] = 1;
    spk::stop_flag stop;
    stop.requested = true;
    spk::tensor_in t{{rowptr.data(), static_cast<i64>(rowptr.size()), 1}, {nullptr, 0, 2}, 0, {}, 0};
    const spk::status s = spk::check_layout(t, {}, {.threads = 1, .stop = &stop});
    EXPECT_EQ(s.code, spk::status::interrupted);
}
