// bond1_pattern: [rowptrC, colidxC] = bond1_pattern(n, m, rowptrA, colidxA, rowptrB, colidxB)
// C = A*B, pattern only: C's row pointers and column indices as bond1_rowptr and bond1_colidx
// give them, in one call.
#include "core/pattern.h"
#include "core/product.h"
#include "gateway/plugin.h"

PLUGIN(bond1_pattern)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_rowptr_b, in_colidx_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a), b = g.tensor(in_rowptr_b, in_colidx_b);
    g.one_column(in_colidx_a);
    g.one_column(in_colidx_b);
    if (g.failed()) return;
    const spk::index rows = g.rows(in_rowptr_a);  // rowptrC has the rows of rowptrA
    g.run(spk::bond1_rowptr_check(n, a, {rows, in_rowptr_a}));  // before any output exists
    if (!g.failed()) g.run(spk::pointers_check(n, a, b));
    if (g.failed()) return;
    const spk::run_opts opts = g.opts();
    const spk::index_out rowptr_c =
        g.index_output({.k = 1, .rows = rows, .class_of = in_rowptr_a, .sized_by = in_rowptr_a, .whole = true});
    // One walk on a colidxC made at a bound of C's size and cut to it after, where that pays.
    spk::walk_plan plan;
    if (gw::one_walk_pays(opts, false) && spk::product_bound(n, m, a, b, opts, &plan)) {
        bool had = false;
        const spk::index_out colidx_c =
            g.index_room({.k = 2, .rows = plan.bound, .class_of = in_colidx_a, .sized_by = in_rowptr_a}, &had);
        if (g.failed()) return;
        if (had && gw::packs_room()) {  // the room walked, then packed into an output of C's size
            spk::walk_shares got;
            g.run(spk::pattern_walk(n, m, a, b, rowptr_c, colidx_c, opts, &got, &plan));
            if (g.failed()) return;
            const spk::index_out colidx_x = g.index_exact({.k = 2, .rows = got.nnz, .sized_by = in_rowptr_a});
            if (g.failed()) return;
            spk::pack_walk(got, 0, rowptr_c, colidx_c.p, nullptr, colidx_x, {}, opts);
            return;
        }
        if (had) {
            spk::index nnz = 0;
            g.run(spk::pattern_all(n, m, a, b, rowptr_c, colidx_c, opts, &nnz, &plan));
            g.cut(2, nnz, 1);
            return;
        }
    }
    // The two walks: C's row pointers, then its columns on an output of its size.
    g.run(spk::bond1_rowptr(n, m, a, b, rowptr_c, opts));
    if (g.failed()) return;
    const spk::index nnz = rowptr_c.p[rows - 1] - 1;
    const spk::index_out colidx_c =
        g.index_output({.k = 2, .rows = nnz, .class_of = in_colidx_a, .sized_by = in_rowptr_a, .whole = true});
    g.run(spk::bond1_colidx(n, m, a, b, colidx_c, opts));
}
