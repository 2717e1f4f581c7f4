%SPK_MTIMES  Sparse product C = A*B by the compiled kernels, one or several states.
%   C = SPK_MTIMES(A, B) is A*B for real double or logical matrices A (n-by-k) and B (k-by-m),
%   sparse or full, exactly as the host's own product gives it: when both are sparse, C is an
%   n-by-m sparse double matrix whose columns hold their rows in ascending order and which
%   stores no entry whose terms cancel to exactly 0; when either is full, C is full. The sums
%   run in the host's order (for each column of B, its entries in order), so
%   ISEQUAL(SPK_MTIMES(A, B), A*B) holds; for two full matrices the host uses its BLAS,
%   whose sums run in another order, and the two agree to rounding.
%
%   The host keeps a sparse matrix by compressed columns; SPK_MTIMES reads those arrays in
%   place and creates C's directly (C' = B'*A' walked on the columns), so no conversion is
%   made on either side.
%
%   C = SPK_MTIMES({A1, ..., AS}, {B1, ..., BS}) multiplies S states at once, C{s} = As*Bs, as
%   a 1-by-S cell array (also for S = 1, and when only one of A and B is a cell, which then
%   gives every state the other operand). The sparse states are walked together over the
%   union of their patterns; each C{s} is still As*Bs.
%
%   The environment variable SPK_THREADS (1 to 256) runs the product on that many threads;
%   the result is the same, bit for bit. In Octave-native modules Ctrl-C stops a long call.
%
%   Errors: "spk:mtimes:nonconformant" when the columns of A are not the rows of B;
%   "spk:from_sparse:invalidInput" for a complex, non-numeric or N-d operand, an empty cell
%   array, or states of different sizes; "spk:bond1_product:states" when A and B have
%   different numbers of states; "spk:mtimes:outOfMemory" when scratch cannot be had.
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
%!error id=spk:mtimes:nonconformant spk_mtimes (sparse ([1 2; 3 4]), sparse ([1 1]))
%!error id=spk:from_sparse:invalidInput spk_mtimes (sparse ([1 2]) * 1i, sparse ([1; 1]))
%!error id=spk:nInput spk_mtimes (speye (2))
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! C = spk_mtimes (A, B)
%! isequal (C, A * B)
