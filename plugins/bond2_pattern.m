%BOND2_PATTERN  The pattern of A contracted with kron(B, C): row pointers and column pairs at once.
%
%   [RROWPTR, RCOLIDX, TROWPTR, TCOLIDX] = BOND2_PATTERN(NROWS, NJ1, NK1, NK2, AROWPTR,
%   ACOLIDX, BROWPTR, BCOLIDX, CROWPTR, CCOLIDX) computes the pattern of
%      R(i,k1,k2) = sum over j1, j2 of A(i,j1,j2) * B(j1,k1) * C(j2,k2)
%   through T(i,j1,k2) = sum over j2 of A(i,j1,j2) * C(j2,k2), as BOND2_COLIDX gives it,
%   in one call that need not be told the entries of R and T nor T's row pointers.
%
%   NROWS    rows of A, T and R (int64 or uint64 scalar)
%   NJ1      range of j1 (1..NJ1); NK1, NK2: columns of B and of C
%   AROWPTR  row pointers of A, at least NROWS+1 rows
%   ACOLIDX  E-by-2: (j1, j2) of every stored entry of A; j1 a row of B, j2 a row of C
%   BROWPTR, BCOLIDX, CROWPTR, CCOLIDX  compressed rows of B and C
%   Every argument is an int64 or uint64 array.
%
%   RROWPTR and TROWPTR have as many rows as AROWPTR and its class; RROWPTR(end)-1 and
%   TROWPTR(end)-1 are the stored entries of R and T. RCOLIDX holds (k1, k2), TCOLIDX
%   (j1, k2), in the class of ACOLIDX, row after row, each pair once a row, in order of
%   first discovery (by entry of A or T, then by entry of the row of C or B): those of
%   BOND2_COLIDX given these counts and TROWPTR, bit for bit.
%   Memory: at most 8*NJ1*NK2 bytes, then 8*NK1*NK2, a thread (less when A's rows are short).
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit. Ctrl-C stops the call (.oct modules).
%
%   Example:
%     ci = int64([1 2; 2 1]);
%     [rp, r, tp, t] = bond2_pattern(int64(1), int64(2), int64(2), int64(3), int64([1;3]), ci, ...
%                                    int64([1;2;4]), int64([2;2;1]), int64([1;2;4]), int64([3;1;3]))
%     % rp = [1;4], r = [2 1; 2 3; 1 3], tp = [1;4], t = [1 1; 1 3; 2 3]
%
%   Arguments that would make it read or write outside an array raise
%   "spk:bond2_pattern:invalidInput" with a message naming the argument; a marker table
%   that cannot be had raises "spk:bond2_pattern:outOfMemory".
%
%   See also BOND2_COLIDX, OUTER2_PAIRS, OUTER3_TRIPLES.

%!test
%! ci = int64 ([1 2; 2 1]);
%! [rp, r, tp, t] = bond2_pattern (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), ci, ...
%!                                 int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]));
%! assert (rp, int64 ([1; 4]));
%! assert (r, int64 ([2 1; 2 3; 1 3]));
%! assert (tp, int64 ([1; 4]));
%! assert (t, int64 ([1 1; 1 3; 2 3]));
%!test
%! ## what bond2_colidx gives with the counts found, on random operands
%! n = 30; nj = 6; nk = 5;
%! [rpA, ciA] = spk_from_sparse (sprand (n, nj * nj, 0.1));
%! ciA = [idivide(ciA - 1, int64 (nj)) + 1, mod(ciA - 1, int64 (nj)) + 1];
%! [rpB, ciB] = spk_from_sparse (sprand (nj, nk, 0.4));
%! [rpC, ciC] = spk_from_sparse (sprand (nj, nk, 0.4));
%! args = {int64(n), int64(nj), int64(nk), int64(nk), rpA, ciA, rpB, ciB, rpC, ciC};
%! [rp, r, tp, t] = bond2_pattern (args{:});
%! [r0, t0] = bond2_colidx (args{:}, rp(end) - 1, tp(end) - 1, tp);
%! assert (r, r0);
%! assert (t, t0);
%!error id=spk:nInput bond2_pattern (int64 (1))
%!error id=spk:bond2_pattern:invalidInput
%! ## A's entry 1 has j1 = 3, outside nj1 = 2
%! bond2_pattern (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 2]), int64 ([3 1]), ...
%!                int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]))
%!demo
%! ci = int64 ([1 2; 2 1]);
%! [rp, r, tp, t] = bond2_pattern (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), ci, ...
%!                                 int64 ([1; 2; 4]), int64 ([2; 2; 1]), int64 ([1; 2; 4]), int64 ([3; 1; 3]))
