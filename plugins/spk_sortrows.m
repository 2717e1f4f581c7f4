%SPK_SORTROWS  Every row of a compressed-row tensor in increasing column order.
%
%   [ROWPTR, COLIDX, VALS] = SPK_SORTROWS(ROWPTR, COLIDX, VALS) sorts the entries of every row
%   i (ROWPTR(i) .. ROWPTR(i+1)-1) by their index columns: COLIDX is NNZ-by-k, and entries are
%   compared as tuples, the first column first; entries with equal tuples keep their order.
%   The S states of each entry (VALS, S-by-NNZ doubles) move with it. ROWPTR is returned as
%   given (as a column); entries no row reaches keep their places.
%
%   [ROWPTR, COLIDX] = SPK_SORTROWS(ROWPTR, COLIDX) sorts a pattern.
%
%   This is what OUTER2_PATTERN and OUTER3_PATTERN need of a B made by the pattern pair
%   (BOND1_ROWPTR, BOND1_COLIDX), whose rows come in order of discovery.
%
%   Index arrays are int64 or uint64, 1-based; uint64 columns compare as the unsigned numbers
%   they hold. A row outside COLIDX or VALS raises "spk:sortrows:invalidInput", and so does a
%   ROWPTR that decreases (rows laid over each other cannot all be sorted).
%
%   Example:
%     [rp, ci] = spk_sortrows(int64([1;4]), int64([3;1;2]))    % ci = [1;2;3]
%
%   See also BOND1_COLIDX, OUTER2_PATTERN.

%!test
%! [rp, ci] = spk_sortrows (int64 ([1; 4]), int64 ([3; 1; 2]));
%! assert (rp, int64 ([1; 4]));
%! assert (ci, int64 ([1; 2; 3]));
%!test
%! ## rows 1 and 3 sorted, the states carried along
%! [rp, ci, v] = spk_sortrows (int64 ([1; 4; 4; 5]), int64 ([3; 1; 2; 7]), [10 20 30 40; 11 21 31 41]);
%! assert (rp, int64 ([1; 4; 4; 5]));
%! assert (ci, int64 ([1; 2; 3; 7]));
%! assert (v, [20 30 10 40; 21 31 11 41]);
%!error id=spk:nInput spk_sortrows (int64 ([1; 4]))
%!error id=spk:sortrows:invalidInput spk_sortrows (int64 ([1; 5]), int64 ([3; 1; 2]), [1 2 3])
%!demo
%! [rp, ci] = spk_sortrows (int64 ([1; 4]), int64 ([3; 1; 2]))
