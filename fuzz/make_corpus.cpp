// make_corpus.cpp: writes the seed corpus, small worked examples in each target's byte code:
// make_corpus <dir> writes <dir>/<target>/<seed>.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_bytes.h"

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

// Plug-in arguments: class (index into plugin_fuzz.cpp's table), flags, rows, cols, elements.
enum { dbl = 0, i64 = 8, u64 = 9 };
struct arg {
    int cls;
    int rows, cols;
    vec v;
};
fz::writer call(int nlhs, const std::vector<arg>& args)
{
    fz::writer w;
    w.byte(nlhs).byte(0);  // nrhs: the plug-in's own count
    for (const arg& a : args) {
        w.byte(a.cls).byte(0).byte(a.rows).byte(a.cols);
        for (index x : a.v) w.num(x);
    }
    return w;
}
arg col(int cls, const vec& v) { return {cls, static_cast<int>(v.size()), 1, v}; }
arg scalar(int cls, index x) { return {cls, 1, 1, {x}}; }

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

    // Plug-ins, one call each as in the worked examples.
    const arg n = scalar(i64, 2), m = scalar(i64, 3), rpa = col(i64, ap), cja = col(i64, aj), rpb = col(i64, bp),
              cjb = col(i64, bj), blk{i64, 2, 3, grid}, vals{dbl, 2, 3, {1, 2, 3, 4, 5, 6}}, none = scalar(dbl, 0);
    seed("plugin_bond1_rowptr", "example", call(1, {n, m, rpa, cja, rpb, cjb}));
    seed("plugin_bond1_colidx", "example", call(1, {n, m, rpa, cja, rpb, cjb, scalar(dbl, 3)}));
    seed("plugin_bond1_rowptr_grid", "example", call(1, {n, m, rpa, cja, blk, cjb}));
    seed("plugin_bond1_colidx_grid", "example", call(1, {n, m, rpa, cja, blk, cjb, scalar(dbl, 4)}));
    seed("plugin_bond1_vals", "example",
         call(1, {n, m, rpa, cja, vals, rpb, cjb, vals, none, {dbl, 4, 1, {0, 0, 0, 0}}, scalar(i64, 1), scalar(dbl, 0)}));
    seed("plugin_bond1_vals_colidx", "example",
         call(2, {n, m, rpa, cja, vals, rpb, cjb, vals, none, scalar(dbl, 4), scalar(i64, 1), scalar(dbl, 1)}));
    const arg one = scalar(i64, 1), two = scalar(i64, 2), arp = col(i64, {1, 2}), mbp = col(i64, mb),
              mbc = col(i64, mbj);
    seed("plugin_bond2_colidx", "example",
         call(2, {one, two, two, two, arp, {i64, 1, 2, {1, 1}}, mbp, mbc, mbp, mbc, scalar(i64, 2),
                  scalar(i64, 2), col(i64, {1, 3})}));
    seed("plugin_outer2_pattern", "example",
         call(2, {one, two, two, arp, {i64, 1, 2, {1, 1}}, mbp, mbc, scalar(i64, 3), scalar(i64, 2), col(i64, {1, 3})}));
    seed("plugin_outer3_pattern", "example",
         call(3, {one, two, two, arp, {i64, 1, 3, {1, 1, 1}}, mbp, mbc, scalar(i64, 4), scalar(i64, 3),
                  scalar(i64, 2), col(i64, {1, 4}), col(i64, {1, 3})}));
    const arg src_rp = col(i64, {1, 3, 4}), src_cj{i64, 3, 2, {5, 6, 7, 8, 9, 10}}, src_v{dbl, 1, 3, {1, 2, 3}};
    seed("plugin_pickslice", "example", call(3, {src_rp, src_cj, src_v, none, col(i64, {2, 1})}));
    seed("plugin_reindex", "example", call(3, {src_rp, src_cj, vals, two, col(i64, {2, 1})}));
    seed("plugin_reindex", "single_state", call(3, {src_rp, src_cj, src_v, two, col(i64, {2, 1})}));
    const arg a{dbl, 2, 3, {1, 2, 3, 4, 5, 6}};
    seed("plugin_lscale", "example", call(1, {a, col(dbl, {2, 3})}));
    seed("plugin_rscale", "example", call(1, {a, {dbl, 1, 3, {2, 3, 4}}}));
    seed("plugin_spanlabel", "example", call(1, {blk, scalar(dbl, 5)}));
    seed("plugin_spanlabel", "rowptr_row", call(1, {{i64, 1, 3, {1, 3, 4}}, scalar(dbl, 3)}));
    return 0;
}
