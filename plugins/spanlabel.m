%SPANLABEL  Block number of every stored entry of a pointer grid.
%
%   LABELS = SPANLABEL(BLKPTR, L) returns an L-by-1 column in the class of BLKPTR in which
%   positions BLKPTR(i,c) .. BLKPTR(i,c+1)-1 hold c, for every row i and block c of the
%   R-by-(NBLK+1) grid BLKPTR. Positions that no block covers hold 0; where blocks overlap,
%   the later one (a later row, or a later block of the same row) stands. A row pointer
%   given as a 1-by-(R+1) row is a grid of one row, and gives the row of every entry.
%
%   BLKPTR   pointer grid, int64 or uint64
%   L        length of LABELS, any numeric scalar, truncated toward zero
%
%   Example:
%     spanlabel(int64([1 3 5; 5 6 8]), 7)   % [1; 1; 2; 2; 1; 2; 2]
%
%   A non-empty block outside 1..L and arguments of the wrong class raise
%   "MATLAB:spanlabel:invalidInput" with a message naming the argument.

%!assert (spanlabel (int64 ([1 3 5; 5 6 8]), 7), int64 ([1; 1; 2; 2; 1; 2; 2]))
%!assert (spanlabel (uint64 ([1 3 3 6]), 5), uint64 ([1; 1; 3; 3; 3]))
%!error id=MATLAB:compress:nInput spanlabel (int64 ([1 2]))
%!error id=MATLAB:spanlabel:invalidInput spanlabel (int64 ([1 3 3 7]), 5)
%!demo
%! ## two rows of a pointer grid in two blocks: entries 1..2, 3..4 and 5, 6..7
%! labels = spanlabel (int64 ([1 3 5; 5 6 8]), 7)
