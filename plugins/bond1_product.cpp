// bond1_product: [rowptrC, colidxC, valsC] = bond1_product(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB)
// C = A*B with values, every state at once: C's pattern as bond1_rowptr and bond1_colidx give it,
// and for each state the sum of its product terms in term order.
#include "core/pattern.h"
#include "core/product.h"
#include "gateway/plugin.h"

PLUGIN(bond1_product)
{
    enum : int { in_n = 1, in_m, in_rowptr_a, in_colidx_a, in_vals_a, in_rowptr_b, in_colidx_b, in_vals_b };
    const spk::index n = g.raw_size(in_n), m = g.raw_size(in_m);
    const spk::tensor_in a = g.tensor(in_rowptr_a, in_colidx_a, in_vals_a),
                          b = g.tensor(in_rowptr_b, in_colidx_b, in_vals_b);
    g.one_column(in_colidx_a);
    g.one_column(in_colidx_b);
    if (g.failed()) return;
    g.run(spk::product_check(n, a, b));  // before any output exists; n+1 fits rowptrA then
    g.run(spk::pointers_check(n, a, b));
    if (g.failed()) return;
    const spk::run_opts opts = g.opts();
    const spk::index rows = (n > 0 ? n : 0) + 1;
    // Each output is written whole; C's size comes from A's row pointers.
    const spk::index_out rowptr_c =
        g.index_output({.k = 1, .rows = rows, .class_of = in_rowptr_a, .sized_by = in_rowptr_a, .whole = true});
    // One walk on outputs made at a bound of C's size and cut to it after, where that pays.
    spk::walk_plan plan;
    if (gw::one_walk_pays(opts, true) && spk::product_bound(n, m, a, b, opts, &plan)) {
        bool had_c = false, had_v = false;
        const spk::index_out colidx_c =
            g.index_room({.k = 2, .rows = plan.bound, .class_of = in_colidx_a, .sized_by = in_rowptr_a}, &had_c);
        const spk::value_out vals_c =
            had_c ? g.double_room({.k = 3, .rows = a.states, .cols = plan.bound, .sized_by = in_rowptr_a}, &had_v)
                  : spk::value_out{};
        if (g.failed()) return;
        if (had_v && gw::packs_room()) {  // the room walked, then packed into outputs of C's size
            spk::walk_shares got;
            g.run(spk::product_walk(n, m, a, b, rowptr_c, colidx_c, vals_c, opts, &got, &plan));
            if (g.failed()) return;
            const spk::index_out colidx_x = g.index_exact({.k = 2, .rows = got.nnz, .sized_by = in_rowptr_a});
            const spk::value_out vals_x = g.double_exact({.k = 3, .rows = a.states, .cols = got.nnz, .sized_by = in_rowptr_a});
            if (g.failed()) return;
            spk::pack_walk(got, a.states, rowptr_c, colidx_c.p, vals_c.p, colidx_x, vals_x, opts);
            return;
        }
        if (had_v) {
            spk::index nnz = 0;
            g.run(spk::product_all(n, m, a, b, rowptr_c, colidx_c, vals_c, opts, &nnz, &plan));
            g.cut(2, nnz, 1);
            g.cut(3, a.states, nnz);
            return;
        }
    }
    // The two walks: C's row pointers, then its columns and values on outputs of its size.
    g.run(spk::bond1_rowptr(n, m, a, b, rowptr_c, opts));
    if (g.failed()) return;
    const spk::index nnz = rowptr_c.p[rows - 1] - 1;
    const spk::index_out colidx_c =
        g.index_output({.k = 2, .rows = nnz, .class_of = in_colidx_a, .sized_by = in_rowptr_a, .whole = true});
    const spk::value_out vals_c =
        g.double_output({.k = 3, .rows = a.states, .cols = nnz, .sized_by = in_rowptr_a, .whole = true});
    g.run(spk::product_vals(n, m, a, b, {rowptr_c.p, rowptr_c.n, in_rowptr_a}, colidx_c, vals_c, opts));
}
