// spk_mtimes: C = spk_mtimes(A, B), C = spk_mtimes({A1, ..., AS}, {B1, ..., BS})
// C = A*B on the host's own matrices, the host's product bit for bit; several states at once.
#include "core/mtimes.h"
#include "gateway/plugin.h"

PLUGIN(spk_mtimes)
{
    enum : int { in_a = 1, in_b };
    const bool cells = g.is_cell(in_a) || g.is_cell(in_b);
    const spk::index S = g.state_count(in_a), states_b = g.state_count(in_b);
    if (g.failed()) return;
    if (S != states_b) return g.raise(gw::mtimes_states);
    gw::buffer<spk::csc_in> a(S), b(S), pa(S), pb(S);
    gw::buffer<spk::csc_out> c(S);
    if (!a || !b || !pa || !pb || !c) return g.out_of_memory();
    g.states(in_a, a.p, S);
    g.states(in_b, b.p, S);
    if (g.failed()) return;
    if (a[0].cols != b[0].rows)
        return g.raise("spk:mtimes:nonconformant",
                       "A is %lld-by-%lld and B is %lld-by-%lld: the columns of A must be the rows of B",
                       static_cast<long long>(a[0].rows), static_cast<long long>(a[0].cols),
                       static_cast<long long>(b[0].rows), static_cast<long long>(b[0].cols));
    const spk::index rows = a[0].rows, cols = b[0].cols;
    const spk::run_opts opts = g.opts();
    if (cells) g.cell_output(1, S);
    // The states whose operands are both sparse have sparse products, walked together; a state
    // with a full operand has a full product of its own, as the host gives it.
    spk::index ns = 0;
    for (spk::index s = 0; s < S && !g.failed(); s++) {
        const gw::output out{.k = 1, .rows = rows, .cols = cols, .sized_by = in_a, .cell = cells ? s : -1};
        if (a[s].full() || b[s].full()) {
            g.run(spk::mtimes_full(a[s], b[s], g.double_output(out), opts));
            continue;
        }
        spk::index terms = 0;
        g.run(spk::mtimes_terms(a[s], b[s], &terms));
        pa[ns] = a[s], pb[ns] = b[s];
        c[ns++] = g.sparse_output(out, terms);
    }
    if (g.failed() || ns == 0) return;
    g.run(spk::mtimes_sparse(pa.p, pb.p, ns, c.p, opts));
}
