%OUTER2_PAIRS  Ranked column pairs (k2 <= k1) of A contracted with kron(B, B), with every row pointer.
%
%   [RROWPTR, RCOLIDX, TROWPTR, TCOLIDX] = OUTER2_PAIRS(NROWS, NJ, NK, AROWPTR, ACOLIDX,
%   BROWPTR, BCOLIDX) computes what OUTER2_PATTERN gives, in one call that need not be told
%   the entries of R and T nor T's row pointers: the pattern of R = A*kron(B, B) on the
%   pairs k2 <= k1, through T(i,j1,k2) = sum over j2 of A(i,j1,j2) * B(j2,k2).
%
%   NROWS    rows of A, T and R (int64 or uint64 scalar)
%   NJ       range of j1 (1..NJ); NK: columns of B
%   AROWPTR  row pointers of A, at least NROWS+1 rows
%   ACOLIDX  E-by-2: (j1, j2) of every stored entry of A, both rows of B
%   BROWPTR, BCOLIDX  compressed rows of B, each row's columns in increasing order
%   Every argument is an int64 or uint64 array.
%
%   RROWPTR and TROWPTR have as many rows as AROWPTR and its class; RROWPTR(end)-1 and
%   TROWPTR(end)-1 are the stored entries of R and T. RCOLIDX holds (rank, k1, k2), TCOLIDX
%   (j1, k2), in the class of ACOLIDX: those of OUTER2_PATTERN given these counts and
%   TROWPTR, bit for bit. Memory: at most 8*NJ*NK bytes,
%   then 8*NK*NK, a thread (less when A's rows are short).
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit. Ctrl-C stops the call (.oct modules).
%
%   Example:
%     ci = int64([1 2; 2 2]); rpB = int64([1;3;5]); ciB = int64([1;3;2;3]);
%     [rp, r, tp, t] = outer2_pairs(int64(1), int64(2), int64(3), int64([1;3]), ci, rpB, ciB)
%     % rp = [1;4], r = [5 3 2; 6 3 3; 4 2 2], tp = [1;5], t = [1 2; 1 3; 2 2; 2 3]
%
%   Arguments that would make it read or write outside an array, and a row of B whose
%   columns decrease, raise "spk:outer2_pairs:invalidInput" with a message naming the
%   argument; a marker table that cannot be had raises "spk:outer2_pairs:outOfMemory".
%
%   See also OUTER2_PATTERN, BOND2_PATTERN, OUTER3_TRIPLES.

%!test
%! ci = int64 ([1 2; 2 2]); rpB = int64 ([1; 3; 5]); ciB = int64 ([1; 3; 2; 3]);
%! [rp, r, tp, t] = outer2_pairs (int64 (1), int64 (2), int64 (3), int64 ([1; 3]), ci, rpB, ciB);
%! assert (rp, int64 ([1; 4]));
%! assert (r, int64 ([5 3 2; 6 3 3; 4 2 2]));
%! assert (tp, int64 ([1; 5]));
%! assert (t, int64 ([1 2; 1 3; 2 2; 2 3]));
%!test
%! ## what outer2_pattern gives with the counts found, on random operands
%! n = 30; nj = 6;
%! [rpA, ciA] = spk_from_sparse (sprand (n, nj * nj, 0.1));
%! ciA = [idivide(ciA - 1, int64 (nj)) + 1, mod(ciA - 1, int64 (nj)) + 1];
%! [rpB, ciB] = spk_from_sparse (sprand (nj, nj, 0.4));
%! args = {int64(n), int64(nj), int64(nj), rpA, ciA, rpB, ciB};
%! [rp, r, tp, t] = outer2_pairs (args{:});
%! [r0, t0] = outer2_pattern (args{:}, rp(end) - 1, tp(end) - 1, tp);
%! assert (r, r0);
%! assert (t, t0);
%!error id=spk:nInput outer2_pairs (int64 (1))
%!error id=spk:outer2_pairs:invalidInput
%! ## B's row 1 holds columns 3, 1: not increasing
%! outer2_pairs (int64 (1), int64 (1), int64 (3), int64 ([1; 2]), int64 ([1 1]), int64 ([1; 3]), int64 ([3; 1]))
%!demo
%! ci = int64 ([1 2; 2 2]); rpB = int64 ([1; 3; 5]); ciB = int64 ([1; 3; 2; 3]);
%! [rp, r, tp, t] = outer2_pairs (int64 (1), int64 (2), int64 (3), int64 ([1; 3]), ci, rpB, ciB)
