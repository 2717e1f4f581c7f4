%SPK_FROM_ENTRIES  Compressed-row arrays of a list of entries.
%
%   [ROWPTR, COLIDX, VALS] = SPK_FROM_ENTRIES(I, J, V, R) lays out E entries: entry e lies in
%   row I(e) (1..R) with the k index columns J(e,:) (J is E-by-k; a vector for k = 1) and the
%   S states V(:,e) (V is S-by-E doubles; [] for a pattern). Rows come in ascending order and
%   each row's entries in ascending order of their index columns, compared as tuples. Entries
%   with the same row and columns are added in list order, as SPARSE adds them, and with
%   states an entry whose sum is exactly 0 in every state is not stored.
%
%     ROWPTR  (R+1)-by-1 int64, COLIDX NNZ-by-k int64, VALS S-by-NNZ double
%
%   I and J may be of any integer or double class holding whole numbers, the column indices
%   J 1 or more; R is one whole number of any numeric class. A row outside 1..R, a column
%   index below 1, a value that is not a whole number, a V whose columns are not one per
%   entry, or an R that is a fraction, negative, NaN or more than one number raise
%   "spk:from_entries:invalidInput"; an R whose row pointers cannot be had raises
%   "spk:from_entries:outOfMemory".
%
%   Example:
%     [rp, ci, v] = spk_from_entries([2 1 2], [1 3 1], [1 2 3], 2)
%     % rp = [1;2;3], ci = [3;1], v = [2 4]
%
%   See also SPK_FROM_SPARSE, SPK_TO_SPARSE, SPARSE.

%!test
%! ## entries (2, 1), (1, 3), (2, 1) with values 1, 2, 3: the repeat is summed
%! [rp, ci, v] = spk_from_entries ([2 1 2], [1 3 1], [1 2 3], 2);
%! assert (rp, int64 ([1; 2; 3]));
%! assert (ci, int64 ([3; 1]));
%! assert (v, [2 4]);
%!test
%! ## with one index column, the layout of sparse (i, j, v)
%! i = randi (20, 1, 100); j = randi (15, 1, 100); x = rand (1, 100);
%! [rp, ci, v] = spk_from_entries (i, j, x, 20);
%! assert (spk_to_sparse (rp, ci, v, [20 15]), sparse (i, j, x, 20, 15), -1e-14);
%!error id=spk:nInput spk_from_entries ([2 1 2])
%!error id=spk:from_entries:invalidInput spk_from_entries ([2 1 3], [1 3 1], [1 2 3], 2)
%!error id=spk:from_entries:invalidInput spk_from_entries ([1 2], [2 3], [1 2 3], 2)
%!error id=spk:from_entries:invalidInput spk_from_entries ([1 2], [0 3], [1 2], 2)
%!error id=spk:from_entries:invalidInput spk_from_entries ([1 2], [1 1], [1 2], 2.5)
%!demo
%! [rp, ci, v] = spk_from_entries ([2 1 2], [1 3 1], [1 2 3], 2)
