%BOND1_COLIDX  Column indices of the product pattern C = A*B.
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
