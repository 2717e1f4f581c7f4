%OUTER2_PATTERN  Ranked column pairs (k2 <= k1) of A contracted with kron(B, B), unsorted.
%
%   [RCOLIDX, TCOLIDX] = OUTER2_PATTERN(NROWS, NJ, NK, AROWPTR, ACOLIDX, BROWPTR, BCOLIDX,
%   NNZR, NNZT, TROWPTR) computes the pattern of
%      R(i,k1,k2) = sum over j1, j2 of A(i,j1,j2) * B(j1,k1) * B(j2,k2),  k2 <= k1 only,
%   through T(i,j1,k2) = sum over j2 of A(i,j1,j2) * B(j2,k2), and returns the columns of R
%   and of T, row after row, each once a row, in order of first discovery; unsorted.
%
%   NROWS    rows of A, T and R
%   NJ       range of j1 (1..NJ)
%   NK       columns of B
%   AROWPTR  row pointers of A, NROWS+1 elements
%   ACOLIDX  E-by-2: (j1, j2) of every stored entry of A, each a row of B
%   BROWPTR, BCOLIDX  compressed rows of B, each row in increasing column order
%   NNZR, NNZT  stored entries of R and of T
%   TROWPTR  row pointers of T, NROWS+1 elements, matching the pairs of T row by row
%   Every argument is an int64 or uint64 array.
%
%   RCOLIDX is NNZR-by-3 holding (rank, k1, k2), where rank numbers the sorted pairs
%   (1,1), (1,2), ..., (1,NK), (2,2), ..., (NK,NK) of (k2, k1) from 1 to NK*(NK+1)/2;
%   TCOLIDX is NNZT-by-2 holding (j1, k2); both in the class of ACOLIDX, rows past the
%   produced entries 0, both computed whatever the number of outputs asked for.
%   Memory: 8*NJ*NK bytes, then 8*NK*NK.
%
%   Example:
%     ci = int64([1 2; 2 2]); rpB = int64([1;3;5]); ciB = int64([1;3;2;3]);
%     [r, t] = outer2_pattern(int64(1), int64(2), int64(3), int64([1;3]), ci, rpB, ciB, ...
%                             int64(3), int64(4), int64([1;5]))
%     % t = [1 2; 1 3; 2 2; 2 3], r = [5 3 2; 6 3 3; 4 2 2]
%
%   A result larger than NNZR or NNZT, and any argument that would make it read or write
%   outside an array, raise "MATLAB:outer2_pattern:invalidInput" with a message naming the
%   argument, and so do a row of B whose columns decrease and a TROWPTR that does not match
%   the pairs of T row by row; a marker table that cannot be had raises "MATLAB:OutOfMemory".
%
%   See also BOND2_COLIDX, OUTER3_PATTERN.

%!test
%! ci = int64 ([1 2; 2 2]); rpB = int64 ([1; 3; 5]); ciB = int64 ([1; 3; 2; 3]);
%! [r, t] = outer2_pattern (int64 (1), int64 (2), int64 (3), int64 ([1; 3]), ci, rpB, ciB, ...
%!                          int64 (3), int64 (4), int64 ([1; 5]));
%! assert (t, int64 ([1 2; 1 3; 2 2; 2 3]));
%! assert (r, int64 ([5 3 2; 6 3 3; 4 2 2]));
%!error id=MATLAB:bond2:nInput outer2_pattern (int64 (1))
%!error id=MATLAB:outer2_pattern:invalidInput
%! ## room for 2 entries of R where there are 3
%! outer2_pattern (int64 (1), int64 (2), int64 (3), int64 ([1; 3]), int64 ([1 2; 2 2]), int64 ([1; 3; 5]), ...
%!                 int64 ([1; 3; 2; 3]), int64 (2), int64 (4), int64 ([1; 5]))
%!demo
%! ci = int64 ([1 2; 2 2]); rpB = int64 ([1; 3; 5]); ciB = int64 ([1; 3; 2; 3]);
%! [r, t] = outer2_pattern (int64 (1), int64 (2), int64 (3), int64 ([1; 3]), ci, rpB, ciB, ...
%!                          int64 (3), int64 (4), int64 ([1; 5]))
