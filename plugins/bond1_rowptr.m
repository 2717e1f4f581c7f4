%BOND1_ROWPTR  Row pointers of the product pattern C = A*B.
%
%   ROWPTRC = BOND1_ROWPTR(N, M, ROWPTRA, COLIDXA, ROWPTRB, COLIDXB) computes the
%   compressed-row pointers of C = A*B from the patterns of A and B alone.
%
%   N        number of rows of A and C (int64 or uint64 scalar)
%   M        number of columns of C (int64 or uint64 scalar); every COLIDXB value is in 1..M
%   ROWPTRA  (N+1)-by-1 row pointers of A: row i holds entries ROWPTRA(i)..ROWPTRA(i+1)-1
%   COLIDXA  column indices of A; each value selects a row of B
%   ROWPTRB  row pointers of B;  COLIDXB  column indices of B
%   All index arrays are int64 or uint64 and 1-based.
%
%   ROWPTRC has as many rows as ROWPTRA and its class. Row i of C holds the distinct
%   columns that row i of A reaches through B; ROWPTRC(end)-1 is the number of stored
%   entries of C, the NNZ to pass to BOND1_COLIDX.
%
%   Example:
%     n = int64(2); m = int64(3);
%     rpA = int64([1;2;3]); ciA = int64([1;1]); rpB = int64([1;3]); ciB = int64([3;1]);
%     rpC = bond1_rowptr(n, m, rpA, ciA, rpB, ciB)       % [1;3;5]
%     ciC = bond1_colidx(n, m, rpA, ciA, rpB, ciB, double(rpC(end)-1))   % [3;1;3;1]
%
%   Arguments that would make it read or write outside an array raise
%   "MATLAB:bond1_rowptr:invalidInput" with a message naming the argument.
%
%   See also BOND1_COLIDX.

%!test
%! ## two rows of A, both selecting row 1 of B, which holds columns 3 and 1
%! rp = bond1_rowptr (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 1]), ...
%!                    int64 ([1; 3]), int64 ([3; 1]));
%! assert (rp, int64 ([1; 3; 5]));
%!test
%! ## each row's count is the host's pattern's, in the class of ROWPTRA
%! A = sprand (30, 20, 0.15); B = sprand (20, 40, 0.15);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! rp = bond1_rowptr (uint64 (30), uint64 (40), uint64 (rpA), uint64 (ciA), uint64 (rpB), uint64 (ciB));
%! assert (class (rp), 'uint64');
%! assert (double (diff (rp)), full (sum (spones (A) * spones (B) != 0, 2)));
%!error id=MATLAB:bond2:nInput bond1_rowptr (int64 (2))
%!error id=MATLAB:bond1_rowptr:invalidInput
%! bond1_rowptr (2, int64 (3), int64 ([1; 2; 3]), int64 ([1; 1]), int64 ([1; 3]), int64 ([3; 1]))
%!error id=MATLAB:bond1_rowptr:invalidInput
%! ## A's entry 2 selects row 9 of B, which has one row
%! bond1_rowptr (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 9]), int64 ([1; 3]), int64 ([3; 1]))
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! rowptrC = bond1_rowptr (int64 (2), int64 (2), rpA, ciA, rpB, ciB)
%! nnzC = rowptrC(end) - 1          # nnz (spones (A) * spones (B))
