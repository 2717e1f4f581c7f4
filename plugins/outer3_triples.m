%OUTER3_TRIPLES  Ranked column triples (k3 <= k2 <= k1) of A with kron(B, B, B), with every row pointer.
%
%   [RROWPTR, RCOLIDX, T2ROWPTR, T2COLIDX, T1ROWPTR, T1COLIDX] = OUTER3_TRIPLES(NROWS, NJ,
%   NK, AROWPTR, ACOLIDX, BROWPTR, BCOLIDX) computes what OUTER3_PATTERN gives, in one call
%   that need not be told the entries of R, T2 and T1 nor the intermediates' row pointers:
%   the pattern of R = A*kron(B, B, B) on the triples k3 <= k2 <= k1, contracting j3, then
%   j2, then j1.
%
%   NROWS    rows of A, T1, T2 and R (int64 or uint64 scalar)
%   NJ       range of j1 and j2 (1..NJ); NK: columns of B
%   AROWPTR  row pointers of A, at least NROWS+1 rows
%   ACOLIDX  E-by-3: (j1, j2, j3) of every stored entry of A, all rows of B
%   BROWPTR, BCOLIDX  compressed rows of B, each row's columns in increasing order
%   Every argument is an int64 or uint64 array.
%
%   The row pointers have as many rows as AROWPTR and its class; each one's last element
%   minus 1 is the stored entries of its tensor. RCOLIDX holds (rank, k1, k2, k3), T2COLIDX
%   (j1, k2, k3), T1COLIDX (j1, j2, k3), in the class of ACOLIDX: those of OUTER3_PATTERN
%   given these counts and row pointers, bit for bit.
%   Memory: at most 8*NJ*NJ*NK bytes, then 8*NJ*NK*NK, then 8*NK*NK*NK, a thread (less when
%   the rows are short).
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit. Ctrl-C stops the call (.oct modules).
%
%   Example:
%     ci = int64([1 1 2; 2 1 1]); rpB = int64([1;3;4]); ciB = int64([1;2;2]);
%     [rp, r, t2p, t2, t1p, t1] = outer3_triples(int64(1), int64(2), int64(2), int64([1;3]), ...
%                                                ci, rpB, ciB)
%     % rp = [1;4], r = [4 2 2 2; 2 2 1 1; 3 2 2 1], t2p = [1;5], t1p = [1;4]
%
%   Arguments that would make it read or write outside an array, and a row of B whose
%   columns decrease, raise "spk:outer3_triples:invalidInput" with a message naming the
%   argument; a marker table that cannot be had raises "spk:outer3_triples:outOfMemory".
%
%   See also OUTER3_PATTERN, OUTER2_PAIRS, BOND2_PATTERN.

%!test
%! ci = int64 ([1 1 2; 2 1 1]); rpB = int64 ([1; 3; 4]); ciB = int64 ([1; 2; 2]);
%! [rp, r, t2p, t2, t1p, t1] = outer3_triples (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), ci, rpB, ciB);
%! assert (rp, int64 ([1; 4]));
%! assert (r, int64 ([4 2 2 2; 2 2 1 1; 3 2 2 1]));
%! assert ([t2p, t1p], int64 ([1 1; 5 4]));
%! [r0, t20, t10] = outer3_pattern (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), ci, rpB, ciB, ...
%!                                  int64 (3), int64 (4), int64 (3), t2p, t1p);
%! assert (t2, t20);
%! assert (t1, t10);
%!test
%! ## what outer3_pattern gives with the counts found, on random operands
%! n = 20; nj = 4;
%! [rpA, e] = spk_from_sparse (sprand (n, nj ^ 3, 0.05));
%! e = e - 1; ciA = [idivide(e, int64 (nj * nj)), mod(idivide(e, int64 (nj)), int64 (nj)), mod(e, int64 (nj))] + 1;
%! [rpB, ciB] = spk_from_sparse (sprand (nj, nj, 0.5));
%! args = {int64(n), int64(nj), int64(nj), rpA, ciA, rpB, ciB};
%! [rp, r, t2p, t2, t1p, t1] = outer3_triples (args{:});
%! [r0, t20, t10] = outer3_pattern (args{:}, rp(end) - 1, t2p(end) - 1, t1p(end) - 1, t2p, t1p);
%! assert (r, r0);
%! assert (t2, t20);
%! assert (t1, t10);
%!error id=spk:nInput outer3_triples (int64 (1))
%!error id=spk:outer3_triples:invalidInput
%! ## A's entry 1 has j3 = 3, which is not a row of B (1..2)
%! outer3_triples (int64 (1), int64 (2), int64 (2), int64 ([1; 2]), int64 ([1 1 3]), int64 ([1; 3; 4]), int64 ([1; 2; 2]))
%!demo
%! ci = int64 ([1 1 2; 2 1 1]); rpB = int64 ([1; 3; 4]); ciB = int64 ([1; 2; 2]);
%! [rp, r, t2p, t2, t1p, t1] = outer3_triples (int64 (1), int64 (2), int64 (2), int64 ([1; 3]), ci, rpB, ciB)
