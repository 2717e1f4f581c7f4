%SPK_REGROUP  Move modes of a compressed-row tensor between its row and its index columns.
%
%   [ROWPTRC, COLIDXC, VALSC] = SPK_REGROUP(ROWPTR, COLIDX, VALS, EXTENTS, TO_ROWS) regroups a
%   tensor of R rows and k index columns (COLIDX is NNZ-by-k, VALS S-by-NNZ or [] for the
%   pattern alone). EXTENTS lists the extent of every mode: first the p modes the row is made
%   of (row i = i1 + n1*(i2-1) + ..., mode 1 fastest, so prod(EXTENTS(1:p)) = R), then one a
%   column of COLIDX; p = numel(EXTENTS) - k. TO_ROWS names the modes (1..p+k) of C's row,
%   TO_ROWS(1) fastest; the other modes are C's index columns, in increasing order. C has
%   prod(EXTENTS(TO_ROWS)) rows ([] for TO_ROWS: one row) and the same NNZ entries, each with
%   its S states.
%
%   [ROWPTRC, COLIDXC, VALSC, ROWSC] = SPK_REGROUP(..., TO_ROWS, OCCUPIED) with OCCUPIED true
%   gives C on the rows that hold an entry alone: ROWPTRC has one row each (and a last element),
%   ROWSC (int64 column, ascending) says which row of the full row space, 1..prod(EXTENTS(TO_ROWS)),
%   each is. The time and memory go with the entries and these rows, not with the full row space,
%   which may be far larger than any array. OCCUPIED false (the default) gives every row; ROWSC
%   is then 1..prod(EXTENTS(TO_ROWS)).
%
%   SPK_REGROUP(..., TO_ROWS, OCCUPIED, ROWS) takes A on some rows of its full row space alone,
%   as such a call gives it: ROWS (a vector, one element a row of A, any numeric class) says which row,
%   1..prod(EXTENTS(1:p)), each row of A is; numel(ROWPTR) = numel(ROWS) + 1 then (ROWS [],
%   the default, stands for every row; zeros(0, 1) for none). So a chain of
%   regroupings never makes the full rows:
%     [rp1, ci1, v1, r1] = spk_regroup(rp, [j k], v, [ni nj nk], [1 2], true);   % rows (i, j) held
%     [rp2, ci2, v2] = spk_regroup(rp1, ci1, v1, [ni nj nk], 1, false, r1);      % back: rows i
%
%   Moving index column j into the row (rows (i, j) from row i and column j):
%     [rp2, ci2, v2] = spk_regroup(rp, [j k], v, [ni nj nk], [1 2])   % row i + ni*(j-1), column k
%   and back out of it (row i, columns (j, l)):
%     [rp, ci, v] = spk_regroup(rp2, l, v2, [ni nj nl], 1)            % columns [j l]
%
%   Order: the entries of a row of C come in the order of A's rows, then of their places in
%   A's rows. So modes moved out of the row of a sorted A (SPK_CHECK(..., 'sorted', true))
%   give sorted rows; after modes moved into the row, each row keeps A's order.
%
%   A must be a full layout (SPK_CHECK's rules, with EXTENTS for the index columns' ranges and
%   R rows); its first fault raises "spk:regroup:invalidInput", as do EXTENTS, TO_ROWS, OCCUPIED
%   (true or false, a scalar) and ROWS that do not fit. Index arrays are int64 or uint64;
%   EXTENTS, TO_ROWS and ROWS any numeric class.
%   SPK_THREADS threads share the rows of A; C is the same for every count.
%
%   See also SPK_CHECK, SPK_SORTROWS, BOND1_PRODUCT.

%!test
%! ## row 1: (j, k) = (2, 1), (1, 3); row 2: (2, 2). Rows (i, j) of 2 x 2, columns k.
%! [rp, ci, v] = spk_regroup (int64 ([1; 3; 4]), int64 ([2 1; 1 3; 2 2]), [10 20 30], [2 2 3], [1 2]);
%! assert (rp, int64 ([1; 2; 2; 3; 4]));
%! assert (ci, int64 ([3; 1; 2]));
%! assert (v, [20 10 30]);
%!test
%! ## and back
%! [rp, ci, v] = spk_regroup (int64 ([1; 2; 2; 3; 4]), int64 ([3; 1; 2]), [20 10 30], [2 2 3], 1);
%! assert (rp, int64 ([1; 3; 4]));
%! assert (ci, int64 ([1 3; 2 1; 2 2]));
%! assert (v, [20 10 30]);
%!test
%! ## 4 rows (i, j) of 2 x 2, of which 3 hold an entry: those alone, and which they are
%! [rp, ci, v, r] = spk_regroup (int64 ([1; 3; 4]), int64 ([2 1; 1 3; 2 2]), [10 20 30], [2 2 3], [1 2], true);
%! assert (rp, int64 ([1; 2; 3; 4]));
%! assert (r, int64 ([1; 3; 4]));
%! assert (ci, int64 ([3; 1; 2]));
%! assert (v, [20 10 30]);
%! ## and back from those rows alone: rows i of A again
%! [rp2, ci2, v2, r2] = spk_regroup (rp, ci, v, [2 2 3], 1, false, r);
%! assert (rp2, int64 ([1; 3; 4]));
%! assert (ci2, int64 ([1 3; 2 1; 2 2]));
%! assert (v2, [20 10 30]);
%! assert (r2, int64 ([1; 2]));
%!test
%! ## a full row space of 2^50 rows (i, j, k), 2 of them held
%! [rp, ci, v, r] = spk_regroup (int64 ([1; 2; 3]), int64 ([2^24 7; 5 2^25]), [], [2 2^24 2^25], [1 2 3], true);
%! assert (rp, int64 ([1; 2; 3]));
%! assert (r, int64 ([1 + 2 * (2^24 - 1) + 2^25 * 6; 2 + 2 * (5 - 1) + 2^25 * (2^25 - 1)]));
%! assert (size (ci), [2 0]);
%!error id=spk:nInput spk_regroup (int64 ([1; 2]), int64 (1))
%!error id=spk:regroup:invalidInput spk_regroup (int64 ([1; 2]), int64 (1), [], [1 2], 2, 2)
%!error id=spk:regroup:invalidInput spk_regroup (int64 ([1; 2]), int64 (1), [], [1 2], 2, true, int64 (2))
%!error id=spk:regroup:invalidInput spk_regroup (int64 ([1; 2]), int64 (3), [], [1 2], 2)
%!demo
%! ## row 1 holds (j, k) = (2, 1) and (1, 3), row 2 holds (2, 2): rows (i, j), columns k
%! [rp, ci, v] = spk_regroup (int64 ([1; 3; 4]), int64 ([2 1; 1 3; 2 2]), [10 20 30], [2 2 3], [1 2])
