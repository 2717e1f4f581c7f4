%OUTER3_PATTERN  Ranked column triples (k3 <= k2 <= k1) of A contracted with kron(B, B, B), unsorted.
%
%   [RCOLIDX, T2COLIDX, T1COLIDX] = OUTER3_PATTERN(NROWS, NJ, NK, AROWPTR, ACOLIDX,
%   BROWPTR, BCOLIDX, NNZR, NNZT2, NNZT1, T2ROWPTR, T1ROWPTR) computes the pattern of
%      R(i,k1,k2,k3) = sum of A(i,j1,j2,j3) * B(j1,k1) * B(j2,k2) * B(j3,k3),  k3 <= k2 <= k1,
%   contracting j3 first (T1, no restriction), then j2 (T2, k3 <= k2), then j1 (R), and
%   returns the columns of R, T2 and T1, row after row, each once a row, in order of first
%   discovery; unsorted.
%
%   NROWS    rows of A, T1, T2 and R
%   NJ       range of j1 and j2 (1..NJ)
%   NK       columns of B
%   AROWPTR  row pointers of A, NROWS+1 elements
%   ACOLIDX  E-by-3: (j1, j2, j3) of every stored entry of A, each a row of B
%   BROWPTR, BCOLIDX  compressed rows of B, each row in increasing column order
%   NNZR, NNZT2, NNZT1  stored entries of R, T2 and T1
%   T2ROWPTR, T1ROWPTR  row pointers of T2 and T1, NROWS+1 elements each
%   Every argument is an int64 or uint64 array.
%
%   RCOLIDX is NNZR-by-4 holding (rank, k1, k2, k3), where rank numbers the sorted triples
%   (k3, k2, k1) in lexicographic order from 1 to NK*(NK+1)*(NK+2)/6; T2COLIDX is
%   NNZT2-by-3 holding (j1, k2, k3); T1COLIDX is NNZT1-by-3 holding (j1, j2, k3); all in the
%   class of ACOLIDX, rows past the produced entries 0, all computed whatever the number of
%   outputs asked for. Memory: 8*NJ^2*NK bytes, then 8*NJ*NK^2, then 8*NK^3.
%
%   Example:
%     ci = int64([1 1 2; 2 1 1]); rpB = int64([1;3;4]); ciB = int64([1;2;2]);
%     [r, t2, t1] = outer3_pattern(int64(1), int64(2), int64(2), int64([1;3]), ci, rpB, ...
%                                  ciB, int64(3), int64(4), int64(3), int64([1;5]), int64([1;4]))
%     % r = [4 2 2 2; 2 2 1 1; 3 2 2 1]
%
%   A result larger than its size, and any argument that would make it read or write outside
%   an array, raise "MATLAB:outer3_pattern:invalidInput" with a message naming the argument;
%   so do a row of B whose columns decrease and row pointers of T1 or T2 that do not match
%   their triples row by row; a marker table that cannot be had raises "MATLAB:OutOfMemory".
%
%   See also BOND2_COLIDX, OUTER2_PATTERN.

%!test
%! ci = int64 ([1 1 2; 2 1 1]); rpB = int64 ([1; 3; 4]); ciB = int64 ([1; 2; 2]);
%! [r, t2, t1] = outer3_pattern (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), ci, rpB, ...
%!                               ciB, int64 (3), int64 (4), int64 (3), int64 ([1; 5]), int64 ([1; 4]));
%! assert (r, int64 ([4 2 2 2; 2 2 1 1; 3 2 2 1]));
%! assert (size (t2), [4 3]);
%! assert (size (t1), [3 3]);
%!error id=MATLAB:bond2:nInput outer3_pattern (int64 (1))
%!error id=MATLAB:outer3_pattern:invalidInput
%! ## room for 2 entries of R where there are 3
%! outer3_pattern (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), int64 ([1 1 2; 2 1 1]), ...
%!                 int64 ([1; 3; 4]), int64 ([1; 2; 2]), int64 (2), int64 (4), int64 (3), ...
%!                 int64 ([1; 5]), int64 ([1; 4]))
%!demo
%! ci = int64 ([1 1 2; 2 1 1]); rpB = int64 ([1; 3; 4]); ciB = int64 ([1; 2; 2]);
%! [r, t2, t1] = outer3_pattern (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), ci, rpB, ...
%!                               ciB, int64 (3), int64 (4), int64 (3), int64 ([1; 5]), int64 ([1; 4]))
