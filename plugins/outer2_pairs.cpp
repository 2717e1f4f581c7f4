// outer2_pairs: [r_rowptr, r_colidx, t_rowptr, t_colidx] = outer2_pairs(nrows, nj, nk, a_rowptr,
//               a_colidx, b_rowptr, b_colidx)
// R = A*kron(B,B) on sorted pairs, pattern only: R and T = A*B with their row pointers, in one call.
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer2_pairs) { gw::run_outer(g, spk::outer2_pairs); }
