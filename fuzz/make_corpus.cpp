// make_corpus.cpp: writes the seed corpus, small worked examples in each target's byte code:
// make_corpus <dir> writes <dir>/<target>/<seed>.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/plugin_classes.h"
#include "tests/support/examples.h"

namespace {

using fz::index;
using vec = std::vector<index>;
namespace fs = std::filesystem;
fs::path root;

void seed(const std::string& target, const std::string& name, const fz::writer& w)
{
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.b.data()), static_cast<std::streamsize>(w.b.size()));
}

// An argument that holds nothing, of extent 2^(20+4c) (plugin_classes.h): 0-by-that, or that-by-0.
struct wide {
    std::size_t arg;
    int c;
    bool no_rows = true;
};

// A plug-in call: nlhs, then each argument as class code, flags, rows, cols and its elements
// (zeros for those that hold nothing read); the arguments listed in wides are empty and wide.
fz::writer call(int nlhs, const std::vector<ex::array>& args, const std::vector<wide>& wides = {})
{
    fz::writer w;
    w.byte(nlhs).byte(0);  // nrhs: the plug-in's own count
    for (const ex::array& a : args) {
        const auto x = std::find_if(wides.begin(), wides.end(), [&](const wide& e) { return &args[e.arg] == &a; });
        if (x != wides.end()) {
            w.byte(fz::i64).byte(fz::f_huge_empty).byte(4 | (x->no_rows ? 2 : 0)).byte(x->c);
            continue;
        }
        const fz::class_code c = a.k == ex::kind::dbl || a.k == ex::kind::sparse ? fz::dbl
                                 : a.k == ex::kind::i64                          ? fz::i64
                                 : a.k == ex::kind::chr                          ? fz::chr
                                 : a.k == ex::kind::cell                         ? fz::cell
                                                                                 : fz::strct;
        // the fuzz target's sparse arrays store no entry: a sparse example becomes a full one
        w.byte(c).byte(0).byte(static_cast<int>(a.rows)).byte(static_cast<int>(a.cols));
        for (std::size_t k = 0; k < a.rows * a.cols; k++) w.num(k < a.v.size() ? a.v[k] : 0);
    }
    return w;
}

// An argument of a plug-in call made by a recipe (plugin_classes.h): rows x cols of class c.
struct made {
    fz::class_code c;
    index rows, cols;
    fz::recipe_code how;
    index a, b;
    int seed = 0;
};
made scalar(fz::class_code c, index x) { return {c, 1, 1, fz::r_const, x, 0}; }

// A call of recipe arguments; how: the call byte (nlhs, SPK_THREADS).
fz::writer made_call(int how, const std::vector<made>& args)
{
    fz::writer w;
    w.byte(how).byte(0);
    for (const made& m : args)
        w.byte(m.c).byte(fz::f_recipe).num(m.rows).num(m.cols).byte(m.how).num(m.a).num(m.b).byte(m.seed);
    return w;
}

// The call byte asking for nlhs outputs with SPK_THREADS = threads (1..4).
int threads(int nlhs, int threads) { return nlhs | (threads - 1) << 4; }

// Calls large enough for the paths that only large inputs take, each with 1 and with 4 threads:
// gathers of lists longer than the fetch-ahead distance, and products whose work makes a pass
// split its rows among threads.
void large_seeds()
{
    for (int t : {1, 4}) {
        const std::string suffix = "_threads" + std::to_string(t);
        // 80 rows of 2 entries, 2 index columns, 3 states; 60 rows picked at random, 80 in a
        // permutation.
        const index rows = 80, nnz = 2 * rows;
        const std::vector<made> tensor{{fz::i64, rows + 1, 1, fz::r_ramp, 1, 2},
                                       {fz::i64, nnz, 2, fz::r_random, 1, 99, 1},
                                       {fz::dbl, 3, nnz, fz::r_ramp, 1, 1}};
        std::vector<made> pick = tensor;
        pick.push_back(scalar(fz::dbl, 0));
        pick.push_back({fz::i64, 60, 1, fz::r_random, 1, rows - 1, 2});
        seed("plugin_pickslice", "large" + suffix, made_call(threads(3, t), pick));
        std::vector<made> order = tensor;
        order.push_back(scalar(fz::i64, rows));
        order.push_back({fz::i64, rows, 1, fz::r_perm, 1, 0, 3});
        seed("plugin_reindex", "large" + suffix, made_call(threads(3, t), order));
        // One state: the gather of a fixed state count.
        order[2] = {fz::dbl, 1, nnz, fz::r_ramp, 1, 1};
        seed("plugin_reindex", "large_one_state" + suffix, made_call(threads(3, t), order));

        // C = A*B: A 64 rows of 64 entries, B 64 rows of 80 entries, columns 1..1000: 64*64*80
        // candidates, more than the work below which a pass keeps to one thread.
        const index n = 64, m = 1000, ea = 64, eb = 80;
        const std::vector<made> ab{scalar(fz::i64, n), scalar(fz::i64, m),
                                   {fz::i64, n + 1, 1, fz::r_ramp, 1, ea},
                                   {fz::i64, n * ea, 1, fz::r_random, 1, n - 1, 4},
                                   {fz::i64, n + 1, 1, fz::r_ramp, 1, eb},
                                   {fz::i64, n * eb, 1, fz::r_random, 1, m - 1, 5}};
        seed("plugin_bond1_rowptr", "large" + suffix, made_call(threads(1, t), ab));
        // nnz 2^20: an output of 8 MiB, large enough for the host to be asked for huge pages.
        std::vector<made> abc = ab;
        abc.push_back(scalar(fz::dbl, index{1} << 20));
        seed("plugin_bond1_colidx", "large" + suffix, made_call(threads(1, t), abc));
        // The same with B's rows in 2 blocks of 64 entries: blkptr(j, c) = 1 + (c-1)*64 + j-1, so
        // block c of row j is entries (c-1)*64+j .. c*64+j-1 of B's 64*2+64 column indices.
        std::vector<made> grid = ab;
        grid[4] = {fz::i64, n, 3, fz::r_ramp, 1, 1};
        grid[5] = {fz::i64, 3 * n, 1, fz::r_random, 1, m - 1, 6};
        seed("plugin_bond1_rowptr_grid", "large" + suffix, made_call(threads(1, t), grid));
        grid.push_back(scalar(fz::dbl, index{1} << 20));
        seed("plugin_bond1_colidx_grid", "large" + suffix, made_call(threads(1, t), grid));
    }
}

// Sizes far larger than the data they come with: each whole-number scalar of every worked
// example in turn as 2^40, and grids of no rows and 2^20 or 2^40 columns (nblk one less), a
// call that must be refused or answered in time proportional to its arrays, not to the size.
void size_seeds()
{
    for (const ex::example& x : ex::all())
        for (std::size_t k = 0; k < x.in.size(); k++) {
            const ex::array& a = x.in[k];
            if (a.rows * a.cols != 1 || (a.k != ex::kind::i64 && a.k != ex::kind::dbl)) continue;
            std::vector<ex::array> in = x.in;
            in[k].v = {fz::index{1} << 40};
            seed("plugin_" + x.plugin, "size_2p40_arg" + std::to_string(k + 1), call(static_cast<int>(x.out.size()), in));
        }
    // C = A*B with A's row 1 empty and row 2 selecting B's row 1, B's grid 0-by-2^40: every block
    // of every empty row of A, though there is no row of B to read.
    const std::vector<ex::array> grid{ex::i64({2}), ex::i64({6}), ex::i64({1, 1, 2}), ex::i64({1}),
                                      ex::none(ex::kind::i64, 0, 0), ex::i64({1})};
    for (int c : {0, 5}) {
        const std::string name = c ? "empty_rows_grid_2p40" : "empty_rows_grid_2p20";
        seed("plugin_bond1_rowptr_grid", name, call(1, grid, {{4, c}}));
        std::vector<ex::array> with_nnz = grid;
        with_nnz.push_back(ex::dbl(1));
        seed("plugin_bond1_colidx_grid", name, call(1, with_nnz, {{4, c}}));
        seed("plugin_spanlabel", c ? "no_rows_grid_2p40" : "no_rows_grid_2p20",
             call(1, {ex::none(ex::kind::i64, 0, 0), ex::dbl(0)}, {{0, c}}));
    }
    // The kernel's own view of the same call: pattern's grid mode, B of no rows and 2^40 - 1
    // blocks (nblk byte with its high bit set, then the number).
    fz::writer w;
    w.byte(1).num(2).num(6).ints({1, 1, 2}).ints({1}).byte(0).byte(0x80).num((fz::index{1} << 40) - 1);
    seed("pattern", "empty_rows_grid_2p40", w.ints({1}).byte(0).byte(1));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    root = argv[1];
    // C = A*B: A 2 rows (1 | 2 2), B 2 rows ({1,3} | {2}); B's grid splits its row 1.
    const vec ap{1, 2, 4}, aj{1, 2, 2}, bp{1, 3, 4}, bj{1, 3, 2}, grid{1, 3, 2, 3, 3, 4};
    fz::writer w;
    seed("pattern", "plain", w.num(0).num(2).num(3).ints(ap).ints(aj).ints(bp).ints(bj).byte(3).byte(3));
    w = {};
    seed("pattern", "grid", w.byte(3).num(2).num(3).ints(ap).ints(aj).byte(2).byte(3));
    for (fz::index x : grid) w.num(x);
    seed("pattern", "grid", w.ints(bj).byte(6).byte(4));
    w = {};
    seed("pattern", "empty", w.byte(0).num(0).num(0).ints({1}).ints({}).ints({1}).ints({}).byte(1).byte(0));

    // Terms of the same product, 2 states, summed and per state.
    for (int sum = 0; sum < 2; sum++) {
        w = {};
        w.byte(3).num(2).num(1).byte(2).byte(sum).ints(ap).ints(aj).byte(3);
        for (fz::index x : vec{1, 2, 3, 4, 5, 6}) w.num(x);
        seed("values", sum ? "summed" : "per_state", w.ints(bp).ints(bj).byte(4));
    }

    // Multi-factor: A one row, one entry of all ones; B 2 rows ({1,2} | {2}), sorted.
    const vec mb{1, 3, 4}, mbj{1, 2, 2};
    for (int k = 0; k < 3; k++) {
        w = {};
        w.byte(12 + k).num(1).num(2).num(2);
        if (k == 0) w.num(2);
        w.ints({1, 2}).byte(1).byte(k == 2 ? 3 : 2).num(1).num(1);
        if (k == 2) w.num(1);
        w.ints(mb).ints(mbj);
        if (k == 0) w.ints(mb).ints(mbj);
        w.num(6).num(6);
        if (k == 2) w.num(6);
        seed("multifactor", "kernel" + std::to_string(k), w);
    }

    // R = A*kron(B, C): A 2 rows of (j1, j2) pairs, B and C 2 rows; 2 states (the last seed 1 for B,
    // which the states rule refuses). Ways: packed on 4 threads, cut in place on 2, no room.
    const vec kp{1, 2, 4}, kj{1, 2, 1, 2, 1, 2}, kbp{1, 3, 4}, kbj{1, 3, 2}, kcp{1, 2, 4}, kcj{2, 1, 3};
    const auto kron_matrix = [&](const vec& p, const vec& j, fz::index nnz, fz::index states) {
        w.ints(p).byte(static_cast<int>(nnz));
        for (fz::index x : j) w.num(x);
        w.byte(static_cast<int>(nnz));
        for (fz::index x = 0; x < states * nnz; x++) w.num(1 + x % 5 - (x % 3 == 0 ? 4 : 0));
    };
    const struct {
        const char* name;
        int mode;
    } kron_seeds[] = {{"packed", 1 | 12}, {"cut", 2 | 4}, {"no_room", 3}, {"states", 1 | 16}};
    for (const auto& k : kron_seeds) {
        w = {};
        w.byte(k.mode).num(2).num(2).num(3).num(3).byte(2);
        if (k.mode & 16) w.byte(1).byte(2);
        kron_matrix(kp, kj, 3, 2);
        kron_matrix(kbp, kbj, 3, k.mode & 16 ? 1 : 2);
        kron_matrix(kcp, kcj, 3, 2);
        seed("kron", k.name, w);
    }

    // Rows: a gather, a row scaling, a column scaling, labels.
    w = {};
    w.byte(4).ints({1, 3, 4}).byte(3).byte(2).byte(1);
    for (fz::index x : vec{5, 6, 7, 8, 9, 10}) w.num(x);
    w.byte(3);
    for (fz::index x : vec{1, 2, 3}) w.num(x);
    seed("rows", "gather", w.ints({2, 1}).byte(1));
    for (int c = 0; c < 2; c++) {
        w = {};
        w.byte(6).byte(c).byte(2).byte(3);
        for (fz::index x : vec{1, 2, 3, 4, 5, 6}) w.num(x);
        w.byte(c ? 1 : 2).byte(c ? 3 : 1);
        for (fz::index x : vec{2, 3, 4}) w.num(x);
        seed("rows", c ? "rscale" : "lscale", w);
    }
    w = {};
    w.byte(7).byte(2).byte(3);
    for (fz::index x : vec{1, 3, 2, 4, 3, 5}) w.num(x);
    seed("rows", "labels", w.byte(5));

    // Plug-ins: each worked example, asking for every output; and a few variants.
    for (const ex::example& x : ex::all()) seed("plugin_" + x.plugin, "example", call(static_cast<int>(x.out.size()), x.in));
    std::vector<ex::array> one_state = ex::of("reindex").in;
    one_state[2] = ex::dbl({11, 21, 31}, 1, 3);
    seed("plugin_reindex", "single_state", call(3, one_state));
    seed("plugin_spanlabel", "rowptr_row", call(1, {ex::i64({1, 3, 4}, 1, 3), ex::dbl(3)}));
    // spk_regroup on every row of the full row space: the five inputs alone.
    std::vector<ex::array> every_row = ex::of("spk_regroup").in;
    every_row.resize(5);
    seed("plugin_spk_regroup", "every_row", call(3, every_row));
    large_seeds();
    size_seeds();
    // Outputs of a size that fits but whose byte count does not: nnz_r = 2^59 rows of 2 columns.
    std::vector<ex::array> oversized = ex::of("bond2_colidx").in;
    oversized[10] = ex::i64({fz::index{1} << 59});
    seed("plugin_bond2_colidx", "oversized_output", call(2, oversized));
    // R = A*kron(B, C): two states, and a column extent of 0 that its columns reach.
    std::vector<ex::array> kron = ex::of("bond2_product").in;
    kron[6] = ex::dbl({1, -1, 2, 3}, 2, 2);
    kron[9] = ex::dbl({1, 2, 2, 0, 3, 5}, 2, 3);
    kron[12] = ex::dbl({1, 1, 2, -2, 3, 4}, 2, 3);
    seed("plugin_bond2_product", "two_states", call(3, kron));
    kron = ex::of("bond2_product").in;
    kron[3] = ex::i64({0});
    seed("plugin_bond2_product", "no_k2", call(3, kron));
    return 0;
}
