%SPK_FROM_SPARSE  Compressed-row arrays of a sparse matrix, or of S states of one size.
%
%   [ROWPTR, COLIDX, VALS] = SPK_FROM_SPARSE(A) gives, for an R-by-K sparse (or full) real
%   matrix A, the compressed-row form the kernels take:
%     ROWPTR  (R+1)-by-1 int64: row i holds entries ROWPTR(i) .. ROWPTR(i+1)-1
%     COLIDX  NNZ-by-1 int64, the column of every entry, ascending within a row
%     VALS    1-by-NNZ double, the values
%
%   [ROWPTR, COLIDX, VALS] = SPK_FROM_SPARSE({A1, ..., AS}) does the same for S matrices of
%   one size, the states of one tensor. The pattern is the union of the states' patterns
%   (when they share a pattern, that pattern); VALS is S-by-NNZ, row s holding the values of
%   state s, with an explicit 0 where that state has no entry.
%
%   [..., SZ] = SPK_FROM_SPARSE(...) also gives SZ = [R K].
%
%   A full matrix stores its nonzero elements. Logical matrices and full matrices of other
%   numeric classes count as double. Complex values, matrices of different sizes, an empty
%   cell array and anything that is not a numeric or logical matrix raise
%   "spk:from_sparse:invalidInput".
%
%   Example:
%     [rp, ci, v] = spk_from_sparse(sparse([1 0 2; 0 0 3]))
%     % rp = [1;3;4], ci = [1;3;3], v = [1 2 3]
%
%   See also SPK_TO_SPARSE, SPK_MTIMES, SPK_FROM_ENTRIES.

%!test
%! [rp, ci, v, sz] = spk_from_sparse (sparse ([1 0 2; 0 0 3]));
%! assert (rp, int64 ([1; 3; 4]));
%! assert (ci, int64 ([1; 3; 3]));
%! assert (v, [1 2 3]);
%! assert (sz, [2 3]);
%!test
%! ## states of one size: the union of their patterns, one row of values a state
%! [rp, ci, v] = spk_from_sparse ({sparse([1 0; 0 0]), sparse([0 0; 0 2])});
%! assert (rp, int64 ([1; 2; 3]));
%! assert (ci, int64 ([1; 2]));
%! assert (v, [1 0; 0 2]);
%!error id=spk:from_sparse:invalidInput spk_from_sparse ([1 2] * 1i)
%!error id=spk:from_sparse:invalidInput spk_from_sparse ({sparse(1), sparse([1 2])})
%!demo
%! [rp, ci, v] = spk_from_sparse (sparse ([1 0 2; 0 0 3]))
