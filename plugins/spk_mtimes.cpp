// spk_mtimes: C = spk_mtimes(A, B), C = spk_mtimes({A1, ..., AS}, {B1, ..., BS})
// C = A*B on the host's own matrices, the host's product bit for bit; several states at once.
#include "core/columns.h"
#include "core/mtimes.h"
#include "gateway/plugin.h"

namespace {

using gw::matrix_form;

// How the host multiplies one state: by a 1-by-1 operand (the scalar product: z times every
// entry of m, m's shape) or as matrices, and whether C is sparse.
struct how {
    bool scalar = false;
    bool a_is_scalar = false;  // z is A, m is B (else z is B, m is A)
    bool sparse = false;
    bool every = false;     // a full C of a scalar product takes every element of a sparse m
    spk::full_terms terms = spk::full_terms::sum;  // how each element of a full C is made
};

// The host's rule. A 1-by-1 operand is a scalar: when both are, A is, unless A is sparse and B
// full (a sparse matrix times a scalar keeps its pattern). C is sparse when m is sparse and
// plain, or a permutation times a sparse scalar; the other products by a scalar are full (a
// diagonal one stays diagonal, a permutation becomes full: all its elements). As matrices C is
// sparse when both are sparse (a diagonal or permutation matrix counts as one, read so) and one
// is plain; a full C with a diagonal or permutation factor is made of single products, and a
// diagonal times a permutation scales every element of the permutation.
how rule(const spk::csc_in& a, const spk::csc_in& b, matrix_form fa, matrix_form fb)
{
    how h;
    const bool one_a = a.rows == 1 && a.cols == 1, one_b = b.rows == 1 && b.cols == 1;
    h.scalar = one_a || one_b;
    if (!h.scalar) {
        h.sparse = !a.full() && !b.full() && (fa == matrix_form::plain || fb == matrix_form::plain);
        if (fa != matrix_form::plain || fb != matrix_form::plain)
            h.terms = fa == matrix_form::diagonal && fb == matrix_form::permutation ? spk::full_terms::every_of_b
                                                                                     : spk::full_terms::one;
        return h;
    }
    h.a_is_scalar = one_a && !(one_b && !a.full() && b.full());
    const spk::csc_in& z = h.a_is_scalar ? a : b;
    const spk::csc_in& m = h.a_is_scalar ? b : a;
    const matrix_form fm = h.a_is_scalar ? fb : fa;
    h.sparse = !m.full() && (fm == matrix_form::plain || (fm == matrix_form::permutation && !z.full()));
    h.every = fm == matrix_form::permutation;
    return h;
}

}  // namespace

PLUGIN(spk_mtimes)
{
    enum : int { in_a = 1, in_b };
    const bool cell_a = g.is_cell(in_a), cell_b = g.is_cell(in_b), cells = cell_a || cell_b;
    const spk::index states_a = g.state_count(in_a), states_b = g.state_count(in_b);
    if (g.failed()) return;
    if (cell_a && cell_b && states_a != states_b) return g.raise(gw::mtimes_states);
    const spk::index S = cell_a ? states_a : states_b;  // one cell: every state takes the other operand
    gw::buffer<spk::csc_in> a(S), b(S), pa(S), pb(S);
    gw::buffer<spk::csc_out> c(S);
    gw::buffer<gw::output> pout(S);
    if (!a || !b || !pa || !pb || !c || !pout) return g.out_of_memory();
    g.states(in_a, a.p, S);
    g.states(in_b, b.p, S);
    if (g.failed()) return;
    const bool scalar = (a[0].rows == 1 && a[0].cols == 1) || (b[0].rows == 1 && b[0].cols == 1);
    if (!scalar && a[0].cols != b[0].rows)
        return g.raise("spk:mtimes:nonconformant",
                       "A is %lld-by-%lld and B is %lld-by-%lld: the columns of A must be the rows of B",
                       static_cast<long long>(a[0].rows), static_cast<long long>(a[0].cols),
                       static_cast<long long>(b[0].rows), static_cast<long long>(b[0].cols));
    const spk::run_opts opts = g.opts();
    if (cells) g.cell_output(1, S);
    // Full results and products by a scalar at once; the sparse products after, their outputs
    // made at the size their pattern gives (mtimes_count).
    spk::index ns = 0;
    for (spk::index s = 0; s < S && !g.failed(); s++) {
        const how h = rule(a[s], b[s], g.form(in_a, cell_a ? s : -1), g.form(in_b, cell_b ? s : -1));
        const spk::csc_in& z = h.a_is_scalar ? a[s] : b[s];
        const spk::csc_in& m = h.a_is_scalar ? b[s] : a[s];
        gw::output out{.k = 1, .rows = h.scalar ? m.rows : a[s].rows, .cols = h.scalar ? m.cols : b[s].cols,
                       .sized_by = h.scalar ? m.arg : in_a, .cell = cells ? s : -1};
        if (!h.sparse) {
            const spk::value_out full = g.double_output(out);
            if (g.failed()) return;
            g.run(h.scalar ? spk::mtimes_scalar_full(z, m, h.every, full, opts)
                           : spk::mtimes_full(a[s], b[s], full, opts, h.terms));
        } else if (h.scalar) {
            g.run(spk::check_csc(m));  // m's count sizes the output
            const spk::csc_out sp = g.sparse_output(out, g.failed() ? 0 : m.nnz());
            if (g.failed()) return;
            g.run(spk::mtimes_scalar(z, m, sp, opts));
            if (!g.failed()) g.fit_sparse(out, sp.colptr[m.cols]);
        } else {
            pa[ns] = a[s], pb[ns] = b[s], pout[ns++] = out;
        }
    }
    if (g.failed() || ns == 0) return;
    // States of one pattern walk together; otherwise each on its own, as separate calls would.
    bool shared = true;
    for (spk::index s = 1; s < ns && shared; s++) shared = spk::same_pattern(pa[s], pa[0]) && spk::same_pattern(pb[s], pb[0]);
    const spk::index cols = pb[0].cols;
    gw::buffer<spk::index> colptr(cols + 1);
    if (!colptr) return g.out_of_memory();
    const spk::index group = shared ? ns : 1;
    for (spk::index s = 0; s < ns && !g.failed(); s += group) {
        spk::mtimes_plan plan;
        g.run(spk::mtimes_count(pa[s], pb[s], colptr.p, opts, &plan));
        for (spk::index t = s; t < s + group && !g.failed(); t++) c[t] = g.sparse_output(pout[t], colptr[cols]);
        if (g.failed()) return;
        g.run(spk::mtimes_sparse(pa.p + s, pb.p + s, group, colptr.p, c.p + s, opts, &plan));
        for (spk::index t = s; t < s + group && !g.failed(); t++) g.fit_sparse(pout[t], c[t].colptr[cols]);
    }
}
