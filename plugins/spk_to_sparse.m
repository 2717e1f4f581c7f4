%SPK_TO_SPARSE  Sparse matrices, one a state, from compressed-row arrays.
%
%   A = SPK_TO_SPARSE(ROWPTR, COLIDX, VALS, SZ) builds the sparse matrix of a compressed-row
%   tensor with one index column: ROWPTR (R+1 elements), COLIDX (one column index per entry,
%   in any order within a row), VALS S-by-NNZ doubles. SZ is [R K], or K alone (the number
%   of columns; R is then numel(ROWPTR)-1); without it (or with []) K is the largest column
%   index. Entries of a row that share a column are added in storage order, as A*B adds the
%   terms that reach one column, and entries that sum to exactly 0 are not stored, as SPARSE
%   does.
%
%   With S = 1, A is an R-by-K sparse double matrix; with S > 1, a 1-by-S cell array of them,
%   state s in A{s}. VALS with no rows (or omitted, or []) gives the pattern: ones where the
%   tensor stores an entry.
%
%   Row i holds entries ROWPTR(i) .. ROWPTR(i+1)-1 and is empty when ROWPTR(i+1) <= ROWPTR(i).
%   Index arrays may be of any integer or double class holding whole numbers. A value that is
%   not a whole number, an entry outside COLIDX or VALS, a column outside 1..K, or an SZ that
%   does not fit ROWPTR raise "spk:to_sparse:invalidInput", naming the input; a size whose
%   matrices cannot be had raises "spk:to_sparse:outOfMemory".
%
%   Example:
%     A = spk_to_sparse(int64([1;3;4]), int64([1;3;3]), [1 2 3], [2 3]);
%     % full(A) = [1 0 2; 0 0 3]
%
%   See also SPK_FROM_SPARSE, SPK_MTIMES.

%!test
%! A = spk_to_sparse (int64 ([1; 3; 4]), int64 ([1; 3; 3]), [1 2 3], [2 3]);
%! assert (issparse (A));
%! assert (full (A), [1 0 2; 0 0 3]);
%!test
%! ## a round trip of a random matrix, and the pattern alone
%! A = sprand (40, 30, 0.1);
%! [rp, ci, v] = spk_from_sparse (A);
%! assert (isequal (spk_to_sparse (rp, ci, v, size (A)), A));
%! assert (isequal (spk_to_sparse (rp, ci, [], size (A)), spones (A)));
%!error id=spk:nInput spk_to_sparse (int64 ([1; 2]))
%!error id=spk:to_sparse:invalidInput spk_to_sparse (int64 ([1; 3; 4]), int64 ([1; 3; 3]), [1 2 3], [2 3.5])
%!demo
%! A = spk_to_sparse (int64 ([1; 3; 4]), int64 ([1; 3; 3]), [1 2 3], [2 3]);
%! full (A)
