// outer3_triples: [r_rowptr, r_colidx, t2_rowptr, t2_colidx, t1_rowptr, t1_colidx] =
//                 outer3_triples(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)
// R = A*kron(B,B,B) on sorted triples, pattern only: R, T2 and T1 with their row pointers, in one call.
#include "core/multifactor.h"
#include "gateway/plugin.h"

PLUGIN(outer3_triples) { gw::run_outer(g, spk::outer3_triples); }
