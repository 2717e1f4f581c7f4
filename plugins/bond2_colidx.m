%BOND2_COLIDX  Column pairs of the pattern of A contracted with kron(B, C).
%
%   [RCOLIDX, TCOLIDX] = BOND2_COLIDX(NROWS, NJ1, NK1, NK2, AROWPTR, ACOLIDX, BROWPTR,
%   BCOLIDX, CROWPTR, CCOLIDX, NNZR, NNZT, TROWPTR) computes the pattern of
%      R(i,k1,k2) = sum over j1, j2 of A(i,j1,j2) * B(j1,k1) * C(j2,k2)
%   through T(i,j1,k2) = sum over j2 of A(i,j1,j2) * C(j2,k2), and returns the column
%   pairs of R and of T, row after row, each pair once a row, in order of first discovery
%   (by entry of A or T, then by entry of the row of C or B); they are not sorted.
%
%   NROWS    rows of A, T and R
%   NJ1      range of j1 (1..NJ1); NK1, NK2: columns of B and of C
%   AROWPTR  row pointers of A, NROWS+1 elements
%   ACOLIDX  E-by-2: (j1, j2) of every stored entry of A; j1 a row of B, j2 a row of C
%   BROWPTR, BCOLIDX, CROWPTR, CCOLIDX  compressed rows of B and C
%   NNZR, NNZT  stored entries of R and of T
%   TROWPTR  row pointers of T, NROWS+1 elements, matching the pairs of T row by row
%   Every argument is an int64 or uint64 array.
%
%   RCOLIDX is NNZR-by-2 holding (k1, k2), TCOLIDX is NNZT-by-2 holding (j1, k2), both in
%   the class of ACOLIDX; rows past the produced entries stay 0. Both are computed
%   whatever the number of outputs asked for. Memory: 8*NJ1*NK2 bytes, then 8*NK1*NK2.
%
%   Example:
%     ci = int64([1 2; 2 1]);
%     [r, t] = bond2_colidx(int64(1), int64(2), int64(2), int64(3), int64([1;3]), ci, ...
%                           int64([1;2;4]), int64([2;2;1]), int64([1;2;4]), int64([3;1;3]), ...
%                           int64(3), int64(3), int64([1;4]))
%     % t = [1 1; 1 3; 2 3], r = [2 1; 2 3; 1 3]
%
%   A result larger than NNZR or NNZT, and any argument that would make it read or write
%   outside an array, raise "MATLAB:bond2_colidx:invalidInput" with a message naming the
%   argument, and so does a TROWPTR that does not match the pairs of T row by row; a marker
%   table that cannot be had raises "MATLAB:OutOfMemory".
%
%   See also OUTER2_PATTERN, OUTER3_PATTERN.

%!test
%! ci = int64 ([1 2; 2 1]);
%! [r, t] = bond2_colidx (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), ci, ...
%!                        int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]), ...
%!                        int64 (3), int64 (3), int64 ([1; 4]));
%! assert (t, int64 ([1 1; 1 3; 2 3]));
%! assert (r, int64 ([2 1; 2 3; 1 3]));
%!error id=MATLAB:bond2:nInput bond2_colidx (int64 (1))
%!error id=MATLAB:bond2_colidx:invalidInput
%! ## room for 2 pairs of T where there are 3
%! bond2_colidx (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), int64 ([1 2; 2 1]), ...
%!               int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]), ...
%!               int64 (3), int64 (2), int64 ([1; 3]))
%!demo
%! ci = int64 ([1 2; 2 1]);
%! [r, t] = bond2_colidx (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), ci, ...
%!                        int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]), ...
%!                        int64 (3), int64 (3), int64 ([1; 4]))
