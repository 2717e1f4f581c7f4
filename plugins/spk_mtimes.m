%SPK_MTIMES  Sparse product C = A*B by the compiled kernels, one or several states.
%
%   C = SPK_MTIMES(A, B) is A*B for real double or logical matrices A (n-by-k) and B (k-by-m),
%   sparse or full, exactly as the host's own product gives it: its class (sparse or full),
%   its values bit for bit and, when sparse, its storage (NZMAX). A sparse C holds the rows of
%   each column in ascending order and no entry that is exactly 0. The sums run in the host's
%   order (for each column of B, its entries in order), so ISEQUAL(SPK_MTIMES(A, B), A*B) holds;
%   for two full matrices the host uses its BLAS, whose sums run in another order, and the two
%   agree to rounding.
%
%   When A or B is 1-by-1, C is the host's product by that scalar s (whatever the other's size):
%   every entry x of the other operand becomes x*s, in its place; of a sparse operand only its
%   stored entries are multiplied (s = NaN or Inf leaves its zeros 0), and those that become
%   exactly 0 are not stored; of a full one every element. When both are 1-by-1, A is the
%   scalar, unless A is sparse and B full. A sparse 1-by-1 without an entry is the scalar 0.
%
%   C is sparse or full as the host's product is:
%
%     A \ B              sparse   full   sparse 1x1   full 1x1   diagonal   permutation
%     sparse             sparse   full   sparse       sparse     sparse     sparse
%     full               full     full   full         full       full       full
%     sparse 1x1         sparse   full   sparse       sparse     full       sparse
%     full 1x1           sparse   full   sparse       full       full       full
%     diagonal           sparse   full   full         full       full       full
%     permutation        sparse   full   sparse       full       full       full
%
%   Full: where the host's product is a diagonal or permutation matrix, the full matrix it
%   stands for. An empty matrix counts by its class (sparse(0,3) as sparse), a range (1:3) as
%   full. A diagonal or permutation matrix (EYE(3), 3*EYE(3), the P of LU) is told apart in
%   Octave-native modules (.oct), which read it as the sparse matrix it stands for (a zero on
%   the diagonal is not stored: where the host multiplies it by Inf or NaN, C holds 0, not
%   NaN). Octave's MEX layer hands it to MEX modules (.mex) as a full double matrix, so there
%   it counts as full: P*S is then full, with P*S's values.

%   The host keeps a sparse matrix by compressed columns; SPK_MTIMES reads those arrays in
%   place and creates C's directly (C' = B'*A' walked on the columns): it counts the entries
%   C's pattern gives each column first, creates C with room for those alone (as the host's own
%   product, which gives up the room of entries that cancel to 0 when they are more than a
%   fifth of it), then sums the values into it. A call needs no room for every product term.
%
%   C = SPK_MTIMES({A1, ..., AS}, {B1, ..., BS}) multiplies S states at once, C{s} = As*Bs, as
%   a 1-by-S cell array (also for S = 1). When only one of A and B is a cell, every state takes
%   the other operand: SPK_MTIMES({A1, A2}, B) is {A1*B, A2*B}. States whose A and B share one
%   pattern are walked together; otherwise each state is walked on its own pattern, as
%   separate calls would be. Each C{s} is As*Bs, with its own class by the table above.
%
%   The environment variable SPK_THREADS (1 to 256) runs the product on that many threads;
%   the result is the same, bit for bit. In Octave-native modules Ctrl-C stops a long call.
%
%   Errors: "spk:mtimes:nonconformant" when neither is 1-by-1 and the columns of A are not the
%   rows of B; "spk:from_sparse:invalidInput" for a complex, non-numeric or N-d operand, an
%   empty cell array, or states of different sizes; "spk:bond1_product:states" when A and B
%   are cells of different numbers of states; "spk:mtimes:outOfMemory" when scratch or the
%   result cannot be had (nothing is kept).
%
%   Example:
%     A = sparse([1 0 2; 0 3 0]); B = sparse([0 1; 1 0; 4 0]);
%     C = spk_mtimes(A, B)         % isequal(C, A*B)
%
%   See also BOND1_PRODUCT, SPK_FROM_SPARSE, SPK_TO_SPARSE.

%!test
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! C = spk_mtimes (A, B);
%! assert (issparse (C));
%! assert (full (C), [8 1; 3 0]);
%!test
%! ## the host's product bit for bit, also of several states at once
%! A = sprand (60, 50, 0.08); B = sprand (50, 70, 0.08);
%! assert (isequal (spk_mtimes (A, B), A * B));
%! C = spk_mtimes ({A, -A}, {B, 2 * B});
%! assert (isequal (C{1}, A * B) && isequal (C{2}, (-A) * (2 * B)));
%!test
%! ## entries that cancel are not stored
%! C = spk_mtimes (sparse ([1 1]), sparse ([1; -1]));
%! assert (nnz (C), 0);
%!test
%! ## sparse or full as the host's product
%! S = sparse ([1 0 2; 0 3 0; 4 0 5]);
%! for B = {S, full(S), sparse(2), 2}
%!   assert (issparse (spk_mtimes (S, B{1})), issparse (S * B{1}));
%!   assert (issparse (spk_mtimes (B{1}, S)), issparse (B{1} * S));
%! endfor
%!test
%! ## a 1-by-1 operand is a scalar: its pattern kept, exact zeros dropped
%! assert (spk_mtimes (sparse ([1 0 2]), NaN), sparse ([NaN 0 NaN]));
%! assert (nnz (spk_mtimes (sparse ([1 2]), 0)), 0);
%! assert (issparse (spk_mtimes (sparse ([1; 2; 3]), 1)));
%!test
%! ## a cell on one side: every state takes the other operand
%! A = sprand (20, 10, 0.3); B = sprand (10, 15, 0.3);
%! C = spk_mtimes ({A, 2 * A}, B);
%! assert (isequal (C{1}, A * B) && isequal (C{2}, (2 * A) * B));
%!test
%! ## stored at its size, as the host's product
%! A = sprand (200, 200, 0.1);
%! assert (nzmax (spk_mtimes (A, A)), nzmax (A * A));
%!error id=spk:mtimes:nonconformant spk_mtimes (sparse ([1 2; 3 4]), sparse ([1 1]))
%!error id=spk:bond1_product:states spk_mtimes ({speye(2), speye(2)}, {speye(2)})
%!error id=spk:from_sparse:invalidInput spk_mtimes (sparse ([1 2]) * 1i, sparse ([1; 1]))
%!error id=spk:nInput spk_mtimes (speye (2))
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! C = spk_mtimes (A, B)
%! isequal (C, A * B)
