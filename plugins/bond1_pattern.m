%BOND1_PATTERN  The pattern of the product C = A*B: row pointers and column indices at once.
%
%   [ROWPTRC, COLIDXC] = BOND1_PATTERN(N, M, ROWPTRA, COLIDXA, ROWPTRB, COLIDXB) computes
%   what BOND1_ROWPTR and then BOND1_COLIDX give, from the patterns of A and B alone, in one
%   call that need not be told the number of entries of C.
%
%   N        number of rows of A and C (int64 or uint64 scalar)
%   M        number of columns of C (int64 or uint64 scalar); every COLIDXB value reached
%            is in 1..M
%   ROWPTRA  row pointers of A, at least N+1 rows: row i holds entries
%            ROWPTRA(i)..ROWPTRA(i+1)-1
%   COLIDXA  column indices of A; each value selects a row of B
%   ROWPTRB  row pointers of B;  COLIDXB  column indices of B
%   All index arrays are int64 or uint64 and 1-based.
%
%   ROWPTRC has as many rows as ROWPTRA and its class, as BOND1_ROWPTR gives it;
%   ROWPTRC(end)-1 is the number of stored entries of C. COLIDXC is that many by 1, in the
%   class of COLIDXA: row i of C holds the distinct columns that row i of A reaches through
%   B, in order of first discovery (A's entries in storage order, then the selected row of
%   B in storage order); they are not sorted.
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit.
%
%   Example:
%     n = int64(2); m = int64(3);
%     rpA = int64([1;2;3]); ciA = int64([1;1]); rpB = int64([1;3]); ciB = int64([3;1]);
%     [rpC, ciC] = bond1_pattern(n, m, rpA, ciA, rpB, ciB)      % [1;3;5], [3;1;3;1]
%
%   Arguments that would make it read or write outside an array raise
%   "spk:bond1_pattern:invalidInput" with a message naming the argument; scratch that
%   cannot be had raises "spk:bond1_pattern:outOfMemory".
%
%   See also BOND1_ROWPTR, BOND1_COLIDX, BOND1_PRODUCT.

%!test
%! ## two rows of A, both selecting row 1 of B, which holds columns 3 and 1
%! [rp, ci] = bond1_pattern (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 1]), ...
%!                           int64 ([1; 3]), int64 ([3; 1]));
%! assert (rp, int64 ([1; 3; 5]));
%! assert (ci, int64 ([3; 1; 3; 1]));
%!test
%! ## what the pair bond1_rowptr, bond1_colidx gives, and the host's pattern
%! A = sprand (40, 30, 0.1); B = sprand (30, 50, 0.1);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! [rp, ci] = bond1_pattern (int64 (40), int64 (50), rpA, ciA, rpB, ciB);
%! assert (rp, bond1_rowptr (int64 (40), int64 (50), rpA, ciA, rpB, ciB));
%! assert (ci, bond1_colidx (int64 (40), int64 (50), rpA, ciA, rpB, ciB, rp(end) - 1));
%! lens = double (diff (rp)); keep = lens > 0;
%! P = sparse (repelem (find (keep), lens(keep)), double (ci), 1, 40, 50);
%! assert (isequal (P, spones (spones (A) * spones (B))));
%!error id=spk:nInput bond1_pattern (int64 (2))
%!error id=spk:bond1_pattern:invalidInput
%! ## A's entry 2 selects row 9 of B, which has one row
%! bond1_pattern (int64 (2), int64 (3), int64 ([1; 2; 3]), int64 ([1; 9]), int64 ([1; 3]), int64 ([3; 1]))
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! [rpA, ciA] = spk_from_sparse (A); [rpB, ciB] = spk_from_sparse (B);
%! [rowptrC, colidxC] = bond1_pattern (int64 (2), int64 (2), rpA, ciA, rpB, ciB)
