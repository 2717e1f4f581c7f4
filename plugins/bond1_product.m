%BOND1_PRODUCT  The single contraction C = A*B of two tensors with values, every state at once.
%
%   [ROWPTRC, COLIDXC, VALSC] = BOND1_PRODUCT(N, M, ROWPTRA, COLIDXA, VALSA, ROWPTRB, COLIDXB,
%   VALSB) computes the whole single contraction of two compressed-row tensors: C's pattern,
%   as BOND1_ROWPTR and BOND1_COLIDX give it, and its values, for S states in one walk.
%
%   N        number of rows of A and C (int64 or uint64 scalar)
%   M        number of columns of C (int64 or uint64 scalar); every COLIDXB value reached
%            is in 1..M
%   ROWPTRA  row pointers of A, at least N+1 rows: row i holds entries
%            ROWPTRA(i)..ROWPTRA(i+1)-1
%   COLIDXA  column indices of A; each value selects a row of B
%   VALSA    A's values, S-by-nnzA doubles: one row per state, one column per entry
%   ROWPTRB, COLIDXB, VALSB  the same for B; VALSB has S rows too
%   Index arrays are int64 or uint64 and 1-based.
%
%   ROWPTRC is (N+1)-by-1 in the class of ROWPTRA, COLIDXC nnzC-by-1 in the class of
%   COLIDXA, with nnzC = ROWPTRC(end)-1: row i of C holds the distinct columns that row i of
%   A reaches through B, in order of first discovery (A's entries in storage order, then the
%   selected row of B in storage order); they are not sorted. VALSC is S-by-nnzC: for every
%   state s, VALSC(s,e) = 0 + the sum of VALSA(s,p)*VALSB(s,q) over the product terms that
%   reach entry e, taken in that same order, each product rounded before it is added. Terms
%   that cancel leave a stored 0.
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit.
%
%   Example:
%     rpA = int64([1;3;4]); ciA = int64([1;2;1]); vA = [1 2 3; -1 0 1];
%     rpB = int64([1;3;4]); ciB = int64([3;1;3]); vB = [10 20 30; 1 2 3];
%     [rpC, ciC, vC] = bond1_product(int64(2), int64(3), rpA, ciA, vA, rpB, ciB, vB)
%     % rpC = [1;3;5], ciC = [3;1;3;1], vC = [70 20 30 60; -1 -2 1 2]
%
%   VALSA and VALSB with different numbers of rows, or none, raise
%   "spk:bond1_product:states". A VALSA or VALSB with fewer columns than the entries
%   their rows reach, and any argument that would make it read or write outside an array,
%   raise "spk:bond1_product:invalidInput" with a message naming the argument.
%
%   See also BOND1_ROWPTR, BOND1_COLIDX, BOND1_VALS, SPK_MTIMES.

%!test
%! rpA = int64 ([1; 3; 4]); ciA = int64 ([1; 2; 1]); vA = [1 2 3; -1 0 1];
%! rpB = int64 ([1; 3; 4]); ciB = int64 ([3; 1; 3]); vB = [10 20 30; 1 2 3];
%! [rpC, ciC, vC] = bond1_product (int64 (2), int64 (3), rpA, ciA, vA, rpB, ciB, vB);
%! assert (rpC, int64 ([1; 3; 5]));
%! assert (ciC, int64 ([3; 1; 3; 1]));
%! assert (vC, [70 20 30 60; -1 -2 1 2]);
%!test
%! ## the host's product of random sparse matrices, two states
%! A = sprand (50, 40, 0.1); B = sprand (40, 60, 0.1);
%! [rpA, ciA, vA] = spk_from_sparse ({A, 2 * A}); [rpB, ciB, vB] = spk_from_sparse ({B, -B});
%! [rpC, ciC, vC] = bond1_product (int64 (50), int64 (60), rpA, ciA, vA, rpB, ciB, vB);
%! C = spk_to_sparse (rpC, ciC, vC, [50 60]);
%! assert (C{1}, A * B, -1e-12);
%! assert (C{2}, (2 * A) * (-B), -1e-12);
%!error id=spk:nInput bond1_product (int64 (2))
%!error id=spk:bond1_product:states
%! bond1_product (int64 (2), int64 (3), int64 ([1; 3; 4]), int64 ([1; 2; 1]), [1 2 3; 4 5 6], ...
%!                int64 ([1; 3; 4]), int64 ([3; 1; 3]), [10 20 30])
%!demo
%! A = sparse ([1 0 2; 0 3 0]); B = sparse ([0 1; 1 0; 4 0]);
%! [rpA, ciA, vA] = spk_from_sparse (A); [rpB, ciB, vB] = spk_from_sparse (B);
%! [rpC, ciC, vC] = bond1_product (int64 (2), int64 (2), rpA, ciA, vA, rpB, ciB, vB);
%! C = spk_to_sparse (rpC, ciC, vC, [2 2])
%! isequal (C, A * B)
