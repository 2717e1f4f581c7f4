%BOND1_VALS  A's values laid out along the product terms of C = A*B.
%
%   TERMVALS = BOND1_VALS(N, M, ROWPTRA, COLIDXA, VALSA, ROWPTRB, COLIDXB, VALSB, X, TERMS,
%   BLOCK, SUMSTATES) gives one column per product term of C = A*B: every pairing of a stored
%   entry l of A's rows 1..N with a stored entry of the row of B that COLIDXA(l) selects.
%   Terms are in this order: A's rows ascending, A's entries in storage order, and for each,
%   the entries of the selected row of B in storage order. Nothing is merged: terms that reach
%   the same column of C keep a column each. Nothing is multiplied; B's values are not read.
%
%   N          number of rows of A to process (int64 or uint64 scalar)
%   ROWPTRA    row pointers of A: row i holds entries ROWPTRA(i)..ROWPTRA(i+1)-1
%   COLIDXA    column indices of A; each value selects a row of B
%   VALSA      A's values, S-by-nnzA doubles: one row per state, one column per entry
%   ROWPTRB    row pointers of B
%   TERMS      any array with one row per product term: its number of rows is the number
%              of columns of TERMVALS; its contents are not read
%   BLOCK      states per state block, at least 1 (int64 or uint64 scalar)
%   SUMSTATES  exactly 1 sums over the states; anything else (0, 2, 0.5, NaN) does not
%   M, COLIDXB, VALSB and X are not read and may be anything.
%   Index arrays are int64 or uint64 and 1-based.
%
%   Without the sum, TERMVALS is S-by-TERMS and TERMVALS(:,p) = VALSA(:,l) for the p-th
%   term, bit for bit, whatever BLOCK. With the sum (or with S = 1) it is 1-by-TERMS and
%   TERMVALS(1,p) = 0 + the sum of VALSA(:,l): the states are added block after block of
%   BLOCK states, in partial sums within a block, so BLOCK = 1 gives the strict sum
%   0 + x1 + x2 + ..., and a single state -0 comes out as 0. Columns past the last term
%   stay 0.
%
%   Example:
%     rpA = int64([1;3;4]); ciA = int64([1;2;1]); vA = [1 2 3; 10 20 30];
%     rpB = int64([1;3;4]);                  % row 1 of B: 2 entries, row 2: 1 entry
%     v = bond1_vals(int64(2), [], rpA, ciA, vA, rpB, [], [], [], zeros(5,0), int64(4), 0)
%     % v = [1 1 2 3 3; 10 10 20 30 30]
%     s = bond1_vals(int64(2), [], rpA, ciA, vA, rpB, [], [], [], zeros(5,0), int64(4), 1)
%     % s = [11 11 22 33 33]
%
%   VALSA without rows raises "MATLAB:states". More terms than TERMS has rows, BLOCK below
%   1, and any argument that would make it read or write outside an array raise
%   "MATLAB:bond1_vals:invalidInput" with a message naming the argument.
%
%   See also BOND1_VALS_COLIDX, BOND1_COLIDX.

%!test
%! ## A's row 1 has entries 1, 2 selecting B's rows 1, 2; its row 2 entry 3 selecting row 1;
%! ## B's row 1 holds 2 entries, its row 2 one; two states
%! rpA = int64 ([1; 3; 4]); ciA = int64 ([1; 2; 1]); vA = [1 2 3; 10 20 30];
%! rpB = int64 ([1; 3; 4]); ciB = int64 ([3; 1; 3]);
%! v = bond1_vals (int64 (2), [], rpA, ciA, vA, rpB, [], [], [], zeros (5, 0), int64 (4), 0);
%! assert (v, [1 1 2 3 3; 10 10 20 30 30]);
%! s = bond1_vals (int64 (2), [], rpA, ciA, vA, rpB, [], [], [], zeros (5, 0), int64 (4), 1);
%! assert (s, [11 11 22 33 33]);
%!error id=MATLAB:bond2:nInput bond1_vals (int64 (2))
%!error id=MATLAB:states
%! bond1_vals (int64 (2), [], int64 ([1; 3; 4]), int64 ([1; 2; 1]), zeros (0, 3), int64 ([1; 3; 4]), ...
%!             [], [], [], zeros (5, 0), int64 (4), 0)
%!error id=MATLAB:bond1_vals:invalidInput
%! ## room for 4 terms where the product has 5
%! bond1_vals (int64 (2), [], int64 ([1; 3; 4]), int64 ([1; 2; 1]), [1 2 3], int64 ([1; 3; 4]), ...
%!             [], [], [], zeros (4, 0), int64 (4), 0)
%!demo
%! ## A's row 1 has entries 1, 2 selecting B's rows 1, 2; its row 2 entry 3 selecting row 1;
%! ## B's row 1 holds 2 entries, its row 2 one; two states
%! rpA = int64 ([1; 3; 4]); ciA = int64 ([1; 2; 1]); vA = [1 2 3; 10 20 30];
%! rpB = int64 ([1; 3; 4]); ciB = int64 ([3; 1; 3]);
%! termvals = bond1_vals (int64 (2), [], rpA, ciA, vA, rpB, [], [], [], zeros (5, 0), int64 (4), 0)
%! summed = bond1_vals (int64 (2), [], rpA, ciA, vA, rpB, [], [], [], zeros (5, 0), int64 (4), 1)
