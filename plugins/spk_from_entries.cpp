// spk_from_entries: [rowptr, colidx, vals] = spk_from_entries(i, J, V, R)
// The layout of a list of entries: rows and column tuples sorted, repeated entries summed.
#include "core/convert.h"
#include "gateway/plugin.h"

PLUGIN(spk_from_entries)
{
    enum : int { in_i = 1, in_j, in_v, in_r };
    spk::scratch i_s, j_s;  // index data of other classes, as whole numbers
    const spk::index_in rows = g.whole_indices(in_i, i_s), cols = g.whole_indices(in_j, j_s);
    const spk::index R = g.whole_size(in_r);
    if (g.failed()) return;
    const spk::index E = rows.n;
    // J is E-by-k; a vector of E columns is one index column whatever its orientation.
    spk::index k = g.cols(in_j);
    if (g.rows(in_j) != E) {
        if (cols.n != E) return g.refuse(in_j, "has %lld rows, needs one per entry (%lld)", static_cast<long long>(g.rows(in_j)), static_cast<long long>(E));
        k = 1;
    }
    spk::tensor_in list{{}, cols, E, {}, 0};
    if (g.rows(in_v) > 0) {
        list.vals = g.double_array(in_v);
        list.states = g.rows(in_v);
        if (!g.failed() && g.cols(in_v) > E)  // fewer: the kernel's refusal
            return g.refuse(in_v, "has %lld columns, needs exactly %lld (one per entry).",
                            static_cast<long long>(g.cols(in_v)), static_cast<long long>(E));
    }
    if (g.failed()) return;
    list.colidx.n = E * k;
    spk::index nnz = 0;
    spk::list_plan plan;  // the list's order, sorted once
    g.run(spk::entries_of_list(rows, R, list, &nnz, g.opts(), &plan));
    if (g.failed()) return;
    spk::tensor_out out;
    out.rowptr = g.index_output({.k = 1, .rows = R + 1, .sized_by = in_r, .whole = true});
    out.colidx = g.index_output({.k = 2, .rows = nnz, .cols = k, .sized_by = in_j, .whole = true});
    out.nnz = nnz;
    out.vals = g.double_output({.k = 3, .rows = list.states, .cols = nnz, .sized_by = in_v, .whole = true});
    out.states = list.states;
    if (g.failed()) return;
    g.run(spk::layout_of_list(rows, R, list, out, g.opts(), &plan));
}
