// examples.h: each plug-in's worked example, a small valid call with every output it gives.
//
// Plain data, so that the stand-in host tests, the allocation-failure test and the fuzz corpus
// generator (fuzz/make_corpus.cpp) all start from the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ex {

// The classes the examples use. chr, cell and strct arrays hold nothing that is read; a sparse
// array is a double one stored by its nonzero elements.
enum class kind { dbl, i64, chr, cell, strct, sparse };

// An array: its class, shape and elements in column order (whole numbers, also for doubles;
// none for chr, cell and strct).
struct array {
    kind k;
    std::size_t rows, cols;
    std::vector<std::int64_t> v;
};

inline array i64(std::vector<std::int64_t> v) { return {kind::i64, v.size(), 1, std::move(v)}; }
inline array i64(std::vector<std::int64_t> v, std::size_t rows, std::size_t cols) { return {kind::i64, rows, cols, std::move(v)}; }
inline array dbl(std::vector<std::int64_t> v, std::size_t rows, std::size_t cols) { return {kind::dbl, rows, cols, std::move(v)}; }
inline array dbl(std::int64_t x) { return {kind::dbl, 1, 1, {x}}; }
inline array none(kind k, std::size_t rows, std::size_t cols) { return {k, rows, cols, {}}; }
inline array sparse(std::vector<std::int64_t> v, std::size_t rows, std::size_t cols) { return {kind::sparse, rows, cols, std::move(v)}; }

// An output as the example gives it. class_of: the input whose class (int64 or uint64) an index
// output takes; 0 for a double output, -1 for an index output that is always int64.
struct output {
    array want;
    int class_of;
};

struct example {
    std::string plugin;
    std::vector<array> in;
    std::vector<output> out;  // every output the plug-in gives, in order
};

// In catalogue order (gateway/plugins.def).
inline const std::vector<example>& all()
{
    // bond1: two rows of A selecting row 1 of B, which holds columns 3 and 1.
    const std::vector<array> bond1{i64({2}), i64({3}), i64({1, 2, 3}), i64({1, 1}), i64({1, 3}), i64({3, 1})};
    // grid: A's one row selects B rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2
    // in block 2, its row 2 column 1 in block 1 and column 3 in block 2.
    const std::vector<array> grid{i64({1}), i64({3}), i64({1, 3}), i64({1, 2}), i64({1, 3, 2, 4, 3, 5}, 2, 3),
                                  i64({1, 2, 1, 3})};
    // vals: A's row 1 has entries 1, 2 selecting B's rows 1, 2; row 2 entry 3 selecting row 1.
    // B's row 1 holds columns 3, 1; row 2 column 3. Two states, five terms, blocks of 4 states.
    // Inputs 2, 8 and 9 (and 7 of bond1_vals) are not read: they get values that must not matter.
    const auto vals = [](bool with_colidx) {
        return std::vector<array>{i64({2}), none(kind::dbl, 0, 0), i64({1, 3, 4}), i64({1, 2, 1}),
                                  dbl({1, 10, 2, 20, 3, 30}, 2, 3), i64({1, 3, 4}),
                                  with_colidx ? i64({3, 1, 3}) : none(kind::chr, 1, 3), none(kind::cell, 2, 2),
                                  none(kind::strct, 1, 1), with_colidx ? dbl(5) : none(kind::dbl, 5, 0), i64({4}),
                                  dbl(0)};
    };
    const array terms = dbl({1, 10, 1, 10, 2, 20, 3, 30, 3, 30}, 2, 5);
    // rows: three rows, [11 12] with 2 index columns and 2 states, an empty row, [13]; rows 3
    // and 1 taken. Input 4 of pickslice is not read.
    const auto rows = [](array fourth) {
        return std::vector<array>{i64({1, 3, 3, 4}), i64({11, 12, 13, 21, 22, 23}, 3, 2),
                                  dbl({11, 12, 21, 22, 31, 32}, 2, 3), std::move(fourth), i64({3, 1})};
    };
    const std::vector<output> gathered{{i64({1, 2, 4, 0}), 1},
                                       {i64({13, 11, 12, 23, 21, 22}, 3, 2), 2},
                                       {dbl({31, 32, 11, 12, 21, 22}, 2, 3), 0}};
    const array a23 = dbl({1, 2, 3, 4, 5, 6}, 2, 3);

    static const std::vector<example> examples{
        {"bond1_rowptr", bond1, {{i64({1, 3, 5}), 3}}},
        {"bond1_colidx", [&] { auto a = bond1; a.push_back(dbl(4)); return a; }(), {{i64({3, 1, 3, 1}), 4}}},
        {"bond1_rowptr_grid", grid, {{i64({1, 2, 4}, 1, 3), 3}}},
        {"bond1_colidx_grid", [&] { auto a = grid; a.push_back(dbl(3)); return a; }(), {{i64({1, 2, 3}), 4}}},
        {"bond1_vals", vals(false), {{terms, 0}}},
        {"bond1_vals_colidx", vals(true), {{terms, 0}, {i64({3, 1, 3, 3, 1}), 4}}},
        {"bond2_colidx",
         {i64({1}), i64({2}), i64({2}), i64({3}), i64({1, 3}), i64({1, 2, 2, 1}, 2, 2), i64({1, 2, 4}), i64({2, 2, 1}),
          i64({1, 2, 4}), i64({3, 1, 3}), i64({3}), i64({3}), i64({1, 4})},
         {{i64({2, 2, 1, 1, 3, 3}, 3, 2), 6}, {i64({1, 1, 2, 1, 3, 3}, 3, 2), 6}}},
        {"outer2_pattern",
         {i64({1}), i64({2}), i64({3}), i64({1, 3}), i64({1, 2, 2, 2}, 2, 2), i64({1, 3, 5}), i64({1, 3, 2, 3}),
          i64({3}), i64({4}), i64({1, 5})},
         {{i64({5, 6, 4, 3, 3, 2, 2, 3, 2}, 3, 3), 5}, {i64({1, 1, 2, 2, 2, 3, 2, 3}, 4, 2), 5}}},
        {"outer3_pattern",
         {i64({1}), i64({2}), i64({2}), i64({1, 3}), i64({1, 2, 1, 1, 2, 1}, 2, 3), i64({1, 3, 4}), i64({1, 2, 2}),
          i64({3}), i64({4}), i64({3}), i64({1, 5}), i64({1, 4})},
         {{i64({4, 2, 3, 2, 2, 2, 2, 1, 2, 2, 1, 1}, 3, 4), 5},
          {i64({1, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 2}, 4, 3), 5},
          {i64({1, 2, 2, 1, 1, 1, 2, 1, 2}, 3, 3), 5}}},
        {"pickslice", rows(dbl(0)), gathered},
        {"reindex", rows(i64({2})), gathered},
        {"lscale", {a23, dbl({2, 3}, 2, 1)}, {{dbl({2, 6, 6, 12, 10, 18}, 2, 3), 0}}},
        {"rscale", {a23, dbl({2, 3, 4}, 1, 3)}, {{dbl({2, 4, 9, 12, 20, 24}, 2, 3), 0}}},
        {"spanlabel", {i64({1, 3, 3, 6}, 1, 4), dbl(5)}, {{i64({1, 1, 3, 3, 3}), 1}}},
        // product: A as in vals; B's row 1 holds columns 3, 1 (values 10, 20), row 2 column 3 (30);
        // two states, the second A's [-1 0 1] with B's [1 2 3].
        {"bond1_product",
         {i64({2}), i64({3}), i64({1, 3, 4}), i64({1, 2, 1}), dbl({1, -1, 2, 0, 3, 1}, 2, 3), i64({1, 3, 4}),
          i64({3, 1, 3}), dbl({10, 1, 20, 2, 30, 3}, 2, 3)},
         {{i64({1, 3, 5}), 3}, {i64({3, 1, 3, 1}), 4}, {dbl({70, -1, 20, -2, 30, 1, 60, 2}, 2, 4), 0}}},
        {"bond1_pattern", bond1, {{i64({1, 3, 5}), 3}, {i64({3, 1, 3, 1}), 4}}},
        // bond2_colidx's example with values: A's (1,2) 1, (2,1) 2; B's 1; 2, 3; C's 1; 2, 3.
        {"bond2_product",
         {i64({1}), i64({2}), i64({2}), i64({3}), i64({1, 3}), i64({1, 2, 2, 1}, 2, 2), dbl({1, 2}, 1, 2),
          i64({1, 2, 4}), i64({2, 2, 1}), dbl({1, 2, 3}, 1, 3), i64({1, 2, 4}), i64({3, 1, 3}), dbl({1, 2, 3}, 1, 3)},
         {{i64({1, 4}), 5}, {i64({2, 2, 1, 1, 3, 3}, 3, 2), 6}, {dbl({2, 7, 6}, 1, 3), 0}}},
        // The worked examples of the three kernels above, every count and row pointer found.
        {"bond2_pattern",
         {i64({1}), i64({2}), i64({2}), i64({3}), i64({1, 3}), i64({1, 2, 2, 1}, 2, 2), i64({1, 2, 4}), i64({2, 2, 1}),
          i64({1, 2, 4}), i64({3, 1, 3})},
         {{i64({1, 4}), 5}, {i64({2, 2, 1, 1, 3, 3}, 3, 2), 6}, {i64({1, 4}), 5}, {i64({1, 1, 2, 1, 3, 3}, 3, 2), 6}}},
        {"outer2_pairs",
         {i64({1}), i64({2}), i64({3}), i64({1, 3}), i64({1, 2, 2, 2}, 2, 2), i64({1, 3, 5}), i64({1, 3, 2, 3})},
         {{i64({1, 4}), 4}, {i64({5, 6, 4, 3, 3, 2, 2, 3, 2}, 3, 3), 5}, {i64({1, 5}), 4},
          {i64({1, 1, 2, 2, 2, 3, 2, 3}, 4, 2), 5}}},
        {"outer3_triples",
         {i64({1}), i64({2}), i64({2}), i64({1, 3}), i64({1, 2, 1, 1, 2, 1}, 2, 3), i64({1, 3, 4}), i64({1, 2, 2})},
         {{i64({1, 4}), 4}, {i64({4, 2, 3, 2, 2, 2, 2, 1, 2, 2, 1, 1}, 3, 4), 5}, {i64({1, 5}), 4},
          {i64({1, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 2}, 4, 3), 5}, {i64({1, 4}), 4},
          {i64({1, 2, 2, 1, 1, 1, 2, 1, 2}, 3, 3), 5}}},
        // Beside the plug-ins. [1 0; 2 3] * [0 1; 4 0] = [0 1; 12 2].
        {"spk_mtimes", {sparse({1, 2, 0, 3}, 2, 2), sparse({0, 4, 1, 0}, 2, 2)}, {{sparse({0, 12, 1, 2}, 2, 2), 0}}},
        // [1 0 2; 0 0 3]: rows [1 2] and [3] by their columns 1, 3 and 3.
        {"spk_from_sparse",
         {sparse({1, 0, 0, 0, 2, 3}, 2, 3)},
         {{i64({1, 3, 4}), -1}, {i64({1, 3, 3}), -1}, {dbl({1, 2, 3}, 1, 3), 0}, {dbl({2, 3}, 1, 2), 0}}},
        {"spk_to_sparse",
         {i64({1, 3, 4}), i64({1, 3, 3}), dbl({1, 2, 3}, 1, 3), dbl({2, 3}, 1, 2)},
         {{sparse({1, 0, 0, 0, 2, 3}, 2, 3), 0}}},
        // Row 1 holds columns 3, 1, 2 (two states each), row 2 nothing, row 3 column 7.
        {"spk_sortrows",
         {i64({1, 4, 4, 5}), i64({3, 1, 2, 7}), dbl({10, 11, 20, 21, 30, 31, 40, 41}, 2, 4)},
         {{i64({1, 4, 4, 5}), 1}, {i64({1, 2, 3, 7}), 2}, {dbl({20, 21, 30, 31, 10, 11, 40, 41}, 2, 4), 0}}},
        // Entries (2; 1), (1; 3), (2; 1) with values 1, 2, 3 in 2 rows: row 1 holds column 3,
        // row 2 column 1 with 1 + 3.
        {"spk_from_entries",
         {dbl({2, 1, 2}, 1, 3), dbl({1, 3, 1}, 1, 3), dbl({1, 2, 3}, 1, 3), dbl(2)},
         {{i64({1, 2, 3}), -1}, {i64({3, 1}), -1}, {dbl({2, 4}, 1, 2), 0}}},
        // Row 1 holds (1, 2) and (2, 1), row 2 nothing, row 3 (2, 2) with one state: a sorted
        // layout of extents 2 and 2, of 3 entries.
        {"spk_check_layout",
         {i64({1, 3, 3, 4}), i64({1, 2, 2, 2, 1, 2}, 3, 2), dbl({1, 2, 3}, 1, 3), dbl({2, 2}, 1, 2), dbl(1), dbl(3)},
         {{i64({3}), -1}}},
        // Row 1: (j, k) = (2, 1), (1, 3); row 2: (2, 2) (A's rows 1 and 2 of 2); into rows
        // (i, j) of 2 x 2, columns k, the 3 that hold an entry alone: rows 1, 3 and 4.
        {"spk_regroup",
         {i64({1, 3, 4}), i64({2, 1, 2, 1, 3, 2}, 3, 2), dbl({10, 20, 30}, 1, 3), dbl({2, 2, 3}, 1, 3), dbl({1, 2}, 1, 2),
          dbl(1), i64({1, 2})},
         {{i64({1, 2, 3, 4}), 1}, {i64({3, 1, 2}), 2}, {dbl({20, 10, 30}, 1, 3), 0}, {i64({1, 3, 4}), -1}}},
    };
    return examples;
}

inline const example& of(const std::string& plugin)
{
    for (const example& e : all())
        if (e.plugin == plugin) return e;
    throw std::invalid_argument("no worked example of " + plugin);
}

}  // namespace ex
