%BOND1_ROWPTR  Row pointers of the product pattern C = A*B.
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
