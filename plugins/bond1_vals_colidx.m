%BOND1_VALS_COLIDX  A's values and the column of C along the product terms of C = A*B.
%
%   [TERMVALS, TERMCOLIDX] = BOND1_VALS_COLIDX(N, M, ROWPTRA, COLIDXA, VALSA, ROWPTRB,
%   COLIDXB, VALSB, X, NTERMS, BLOCK, SUMSTATES) does what BOND1_VALS does and also gives,
%   for every product term, the column of C it contributes to: TERMCOLIDX(p) = COLIDXB(q)
%   for the p-th term (A's entry l paired with B's entry q). Column p of TERMVALS and
%   element p of TERMCOLIDX describe the same term; a column of C reached by three terms
%   is listed three times.
%
%   N, ROWPTRA, COLIDXA, VALSA, ROWPTRB, BLOCK, SUMSTATES  as for BOND1_VALS
%   COLIDXB    column indices of B (int64 or uint64), copied unchanged
%   NTERMS     room for the terms, any numeric scalar, truncated toward zero
%   M, VALSB and X are not read and may be anything.
%
%   TERMVALS is S-by-NTERMS (1-by-NTERMS with the sum or with S = 1), as for BOND1_VALS;
%   TERMCOLIDX is NTERMS-by-1 in the class of COLIDXA. Past the last term both stay 0.
%
%   Example:
%     rpA = int64([1;3;4]); ciA = int64([1;2;1]); vA = [1 2 3; 10 20 30];
%     rpB = int64([1;3;4]); ciB = int64([3;1;3]);
%     [v, j] = bond1_vals_colidx(int64(2), [], rpA, ciA, vA, rpB, ciB, [], [], 5, int64(4), 0)
%     % v = [1 1 2 3 3; 10 10 20 30 30],  j = [3;1;3;3;1]
%
%   VALSA without rows raises "MATLAB:states". More terms than NTERMS, BLOCK below 1, and
%   any argument that would make it read or write outside an array raise
%   "MATLAB:bond1_vals_colidx:invalidInput" with a message naming the argument.
%
%   See also BOND1_VALS, BOND1_COLIDX.

%!test
%! ## A's row 1 has entries 1, 2 selecting B's rows 1, 2; its row 2 entry 3 selecting row 1;
%! ## B's row 1 holds 2 entries, its row 2 one; two states
%! rpA = int64 ([1; 3; 4]); ciA = int64 ([1; 2; 1]); vA = [1 2 3; 10 20 30];
%! rpB = int64 ([1; 3; 4]); ciB = int64 ([3; 1; 3]);
%! [v, j] = bond1_vals_colidx (int64 (2), [], rpA, ciA, vA, rpB, ciB, [], [], 5, int64 (4), 0);
%! assert (v, [1 1 2 3 3; 10 10 20 30 30]);
%! assert (j, int64 ([3; 1; 3; 3; 1]));
%!error id=MATLAB:bond2:nInput bond1_vals_colidx (int64 (2))
%!error id=MATLAB:bond1_vals_colidx:invalidInput
%! ## room for 4 terms where the product has 5
%! bond1_vals_colidx (int64 (2), [], int64 ([1; 3; 4]), int64 ([1; 2; 1]), [1 2 3], int64 ([1; 3; 4]), ...
%!                    int64 ([3; 1; 3]), [], [], 4, int64 (4), 0)
%!demo
%! ## A's row 1 has entries 1, 2 selecting B's rows 1, 2; its row 2 entry 3 selecting row 1;
%! ## B's row 1 holds 2 entries, its row 2 one; two states
%! rpA = int64 ([1; 3; 4]); ciA = int64 ([1; 2; 1]); vA = [1 2 3; 10 20 30];
%! rpB = int64 ([1; 3; 4]); ciB = int64 ([3; 1; 3]);
%! [termvals, termcols] = bond1_vals_colidx (int64 (2), [], rpA, ciA, vA, rpB, ciB, [], [], 5, int64 (4), 0)
