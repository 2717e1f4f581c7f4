%BOND1_COLIDX  Column indices of the product pattern C = A*B.
%
%   COLIDXC = BOND1_COLIDX(N, M, ROWPTRA, COLIDXA, ROWPTRB, COLIDXB, NNZ) fills the
%   column indices of C = A*B, row after row, in order of first discovery (A's entries in
%   storage order, then the selected row of B in storage order); they are not sorted.
%
%   N, M, ROWPTRA, COLIDXA, ROWPTRB, COLIDXB  as for BOND1_ROWPTR
%   NNZ      number of stored entries of C, any numeric scalar, truncated toward zero:
%            ROWPTRC(end)-1 of BOND1_ROWPTR
%
%   COLIDXC is NNZ-by-1 in the class of COLIDXA; the columns of row i of C are at
%   ROWPTRC(i)..ROWPTRC(i+1)-1. Elements past the product's entries stay 0.
%
%   Example:
%     rpA = int64([1;2;3]); ciA = int64([1;1]); rpB = int64([1;3]); ciB = int64([3;1]);
%     rpC = bond1_rowptr(int64(2), int64(3), rpA, ciA, rpB, ciB);
%     ciC = bond1_colidx(int64(2), int64(3), rpA, ciA, rpB, ciB, double(rpC(end)-1))
%
%   A product with more entries than NNZ, and any argument that would make it read or
%   write outside an array, raise "MATLAB:bond1_colidx:invalidInput" with a message
%   naming the argument.
%
%   See also BOND1_ROWPTR.

%!test
%! ## two rows of A, both selecting row 1 of B, which holds columns 3 and 1
%! ci = bond1_colidx (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 1]), ...
%!                    int64 ([1; 3]), int64 ([3; 1]), 4);
%! assert (ci, int64 ([3; 1; 3; 1]));
%!test
%! ## every row holds each column of the host's pattern once
%! A = sprand (30, 20, 0.15); B = sprand (20, 40, 0.15);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! n = int64 (30); m = int64 (40);
%! rp = bond1_rowptr (n, m, rpA, ciA, rpB, ciB);
%! ci = bond1_colidx (n, m, rpA, ciA, rpB, ciB, double (rp(end) - 1));
%! C = spk_to_sparse (rp, ci, ones (1, numel (ci)), [30 40]);
%! assert (isequal (C, spones (spones (A) * spones (B))));
%!error id=MATLAB:bond2:nInput bond1_colidx (int64 (2))
%!error id=MATLAB:bond1_colidx:invalidInput
%! ## room for 3 columns where the product has 4
%! bond1_colidx (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 1]), int64 ([1; 3]), int64 ([3; 1]), 3)
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! rowptrC = bond1_rowptr (int64 (2), int64 (2), rpA, ciA, rpB, ciB);
%! colidxC = bond1_colidx (int64 (2), int64 (2), rpA, ciA, rpB, ciB, rowptrC(end) - 1)
