// spk_from_sparse: [rowptr, colidx, vals, sz] = spk_from_sparse(A), spk_from_sparse({A1, ..., AS})
// The layout of a host matrix, or of S states of one size over the union of their patterns.
#include "core/convert.h"
#include "gateway/plugin.h"

PLUGIN(spk_from_sparse)
{
    enum : int { in_a = 1 };
    const spk::index S = g.state_count(in_a);
    gw::buffer<spk::csc_in> m(S);
    gw::buffer<spk::scratch> converted(S);  // full states of other numeric classes, as doubles
    if (!m || !converted) return g.out_of_memory();
    g.states(in_a, m.p, S, true);
    for (spk::index s = 0; s < S && !g.failed(); s++) {
        if (m[s].x || m[s].l) continue;
        const spk::numbers_in v = g.numbers(in_a, g.is_cell(in_a) ? s : -1);
        if (!converted[s].alloc({v.n})) return g.out_of_memory();
        m[s].x = reinterpret_cast<const double*>(converted[s].data());
        g.run(spk::as_doubles(v, reinterpret_cast<double*>(converted[s].data())));
    }
    if (g.failed()) return;
    spk::index nnz = 0;
    spk::union_plan plan;  // the union, made once
    g.run(spk::union_entries(m.p, S, &nnz, g.opts(), &plan));
    if (g.failed()) return;
    const spk::index rows = m[0].rows;
    const spk::index_out rowptr = g.index_output({.k = 1, .rows = rows + 1, .sized_by = in_a, .whole = true});
    const spk::index_out colidx = g.index_output({.k = 2, .rows = nnz, .sized_by = in_a, .whole = true});
    const spk::value_out vals = g.double_output({.k = 3, .rows = S, .cols = nnz, .sized_by = in_a, .whole = true});
    const spk::value_out sz = g.double_output({.k = 4, .rows = 1, .cols = 2, .whole = true});
    if (g.failed()) return;
    sz.p[0] = static_cast<double>(rows);
    sz.p[1] = static_cast<double>(m[0].cols);
    g.run(spk::rows_of_states(m.p, S, rowptr, colidx, vals, g.opts(), &plan));
}
