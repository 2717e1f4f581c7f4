%BOND2_PRODUCT  R = A*kron(B, C) with values, every state at once.
%
%   [R_ROWPTR, R_COLIDX, R_VALS] = BOND2_PRODUCT(NROWS, NJ1, NK1, NK2, A_ROWPTR, A_COLIDX,
%   A_VALS, B_ROWPTR, B_COLIDX, B_VALS, C_ROWPTR, C_COLIDX, C_VALS) contracts a tensor A whose
%   entries carry two column indices (j1, j2) with B on j1 and C on j2:
%   R(i,k1,k2) = sum over j1, j2 of A(i,j1,j2)*B(j1,k1)*C(j2,k2), for S states in one call.
%
%   NROWS     number of rows of A and R (int64 or uint64 scalar)
%   NJ1       extent of j1: every j1 reached is in 1..NJ1 and a row of B
%   NK1, NK2  extents of k1 and k2: every column of B reached is in 1..NK1, of C in 1..NK2
%   A_ROWPTR  row pointers of A, at least NROWS+1 rows
%   A_COLIDX  E-by-2: entry e holds (j1, j2); j2 selects a row of C
%   A_VALS    S-by-E doubles: one row per state, one column per entry
%   B_ROWPTR, B_COLIDX, B_VALS  B by rows j1, one column index k1 an entry, S-by-nnz values
%   C_ROWPTR, C_COLIDX, C_VALS  C by rows j2, one column index k2 an entry, S-by-nnz values
%   Index arrays are int64 or uint64 and 1-based.
%
%   R_ROWPTR is (NROWS+1)-by-1 in the class of A_ROWPTR, R_COLIDX nnzR-by-2 in the class of
%   A_COLIDX, each row (k1, k2), nnzR = R_ROWPTR(end)-1. The pattern is that of BOND2_COLIDX
%   given the right counts: T = A*C on j2 first (row i of T holds its (j1, k2) in order of
%   first discovery: A's entries in storage order, then C's row j2 in storage order), then
%   R = T*B on j1 (T's entries in that order, then B's row j1 in storage order); unsorted.
%   R_VALS is S-by-nnzR. The order of the sums, for every state s:
%     T(s,i,j1,k2) = 0 + sum of A_VALS(s,e)*C_VALS(s,q), over A's entries e of row i and C's
%                    entries q in the order above;
%     R_VALS(s,r)  = 0 + sum of T(s,i,j1,k2)*B_VALS(s,q), over T's entries of row i and B's
%                    entries q in the order above,
%   each product rounded before it is added. Terms that cancel leave a stored 0. The values
%   equal the host's A*kron(B, C) to rounding, with A flattened as column (j1-1)*nj2+j2.
%
%   The environment variable SPK_THREADS (1 to 256) runs the call on that many threads;
%   the result is the same, bit for bit. Memory: two hash tables the size of the largest row's
%   candidates per thread, no table over the extents.
%
%   Example:
%     ci = int64([1 2; 2 1]);
%     [rp, r, v] = bond2_product(int64(1), int64(2), int64(2), int64(3), int64([1;3]), ci, [1 2], ...
%                                int64([1;2;4]), int64([2;2;1]), [1 2 3], ...
%                                int64([1;2;4]), int64([3;1;3]), [1 2 3])
%     % rp = [1;4], r = [2 1; 2 3; 1 3], v = [2 7 6]
%
%   A_VALS, B_VALS and C_VALS with different numbers of rows, or none, raise
%   "spk:bond2_product:states". Values with fewer columns than the entries their rows reach,
%   and any argument that would make it read or write outside an array, raise
%   "spk:bond2_product:invalidInput" with a message naming the argument; scratch that cannot
%   be had raises "spk:bond2_product:outOfMemory".
%
%   See also BOND2_COLIDX, BOND1_PRODUCT.

%!test
%! ci = int64 ([1 2; 2 1]);
%! [rp, r, v] = bond2_product (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), ci, [1 2], ...
%!                             int64 ([1; 2; 4]), int64 ([2; 2; 1]), [1 2 3], ...
%!                             int64 ([1; 2; 4]), int64 ([3; 1; 3]), [1 2 3]);
%! assert (rp, int64 ([1; 4]));
%! assert (r, int64 ([2 1; 2 3; 1 3]));
%! assert (v, [2 7 6]);
%!test
%! ## the host's A*kron(B, C), two states
%! n = 30; nj1 = 7; nj2 = 5; nk1 = 6; nk2 = 4;
%! A = sprand (n, nj1 * nj2, 0.2); B = sprand (nj1, nk1, 0.4); C = sprand (nj2, nk2, 0.4);
%! [rpA, ciA, vA] = spk_from_sparse ({A, -A});
%! ciA = [idivide(ciA - 1, int64 (nj2)) + 1, mod(ciA - 1, int64 (nj2)) + 1];
%! [rpB, ciB, vB] = spk_from_sparse ({B, 2 * B}); [rpC, ciC, vC] = spk_from_sparse ({C, C});
%! [rp, r, v] = bond2_product (int64 (n), int64 (nj1), int64 (nk1), int64 (nk2), rpA, ciA, vA, ...
%!                             rpB, ciB, vB, rpC, ciC, vC);
%! R = spk_to_sparse (rp, (r(:, 1) - 1) * nk2 + r(:, 2), v, [n nk1 * nk2]);
%! assert (R{1}, A * kron (B, C), -1e-12);
%! assert (R{2}, -A * kron (2 * B, C), -1e-12);
%!error id=spk:nInput bond2_product (int64 (2))
%!error id=spk:bond2_product:states
%! bond2_product (int64 (1), int64 (2), int64 (2), int64 (3), int64 ([1; 3]), int64 ([1 2; 2 1]), [1 2], ...
%!                int64 ([1; 2; 4]), int64 ([2; 2; 1]), [1 2 3; 4 5 6], ...
%!                int64 ([1; 2; 4]), int64 ([3; 1; 3]), [1 2 3])
%!demo
%! A = sparse ([1 0 0 2; 0 3 0 0]); B = sparse ([0 1; 1 0]); C = sparse ([2 0; 0 1]);
%! [rpA, ciA, vA] = spk_from_sparse (A); ciA = [idivide(ciA - 1, int64 (2)) + 1, mod(ciA - 1, int64 (2)) + 1];
%! [rpB, ciB, vB] = spk_from_sparse (B); [rpC, ciC, vC] = spk_from_sparse (C);
%! [rp, r, v] = bond2_product (int64 (2), int64 (2), int64 (2), int64 (2), rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
%! R = spk_to_sparse (rp, (r(:, 1) - 1) * 2 + r(:, 2), v, [2 4])
%! isequal (R, A * kron (B, C))
