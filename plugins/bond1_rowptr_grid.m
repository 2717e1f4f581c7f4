%BOND1_ROWPTR_GRID  Pointer grid of the product pattern C = A*B when B's rows are in blocks.
%
%   BLKPTRC = BOND1_ROWPTR_GRID(N, M, ROWPTRA, COLIDXA, BLKPTRB, COLIDXB) computes the
%   pointer grid of C = A*B from the patterns of A and B alone. B's rows are split into
%   NBLK blocks and C inherits them: block c of C's row i holds the distinct columns of
%   block c of the B rows that A's row i selects. A column found in several blocks of a
%   row is counted once in each of them.
%
%   N        number of rows of A and C (int64 or uint64 scalar)
%   M        number of columns of C (int64 or uint64 scalar); every COLIDXB value is in 1..M
%   ROWPTRA  (N+1)-by-1 row pointers of A: row i holds entries ROWPTRA(i)..ROWPTRA(i+1)-1
%   COLIDXA  column indices of A; each value selects a row of BLKPTRB
%   BLKPTRB  rows-of-B-by-(NBLK+1) pointer grid of B: block c of row j holds entries
%            BLKPTRB(j,c)..BLKPTRB(j,c+1)-1 of COLIDXB (empty when the end is below the
%            start); the blocks need not touch one another or cover the row
%   COLIDXB  column indices of B
%   All index arrays are int64 or uint64 and 1-based.
%
%   BLKPTRC is (size(ROWPTRA,1)-1)-by-(NBLK+1), in the class of ROWPTRA, and has no gaps:
%   block c of C's row i is at BLKPTRC(i,c)..BLKPTRC(i,c+1)-1, BLKPTRC(i,NBLK+1) equals
%   BLKPTRC(i+1,1), and BLKPTRC(end,end)-1 is the number of stored entries of C, the NNZ to
%   pass to BOND1_COLIDX_GRID. With NBLK = 0 it is all ones.
%
%   Example: B's row 1 holds column 1 in block 1 and column 2 in block 2, its row 2 column 1
%   in block 1 and column 3 in block 2; A's one row selects both.
%     rpA = int64([1;3]); ciA = int64([1;2]);
%     gB = int64([1 2 3; 3 4 5]); ciB = int64([1;2;1;3]);
%     gC = bond1_rowptr_grid(int64(1), int64(3), rpA, ciA, gB, ciB)            % [1 2 4]
%     ciC = bond1_colidx_grid(int64(1), int64(3), rpA, ciA, gB, ciB, gC(end)-1) % [1;2;3]
%
%   Arguments that would make it read or write outside an array raise
%   "MATLAB:bond1_rowptr_grid:invalidInput" with a message naming the argument.
%
%   See also BOND1_COLIDX_GRID, BOND1_ROWPTR.

%!test
%! ## A's one row selects B's rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2
%! ## in block 2, its row 2 column 1 in block 1 and column 3 in block 2
%! blkptrB = int64 ([1 2 3; 3 4 5]); ciB = int64 ([1; 2; 1; 3]);
%! blkptrC = bond1_rowptr_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB);
%! assert (blkptrC, int64 ([1 2 4]));
%!test
%! ## uint64 in, uint64 out; a row of A with no entries gives empty blocks
%! blkptrC = bond1_rowptr_grid (uint64 (2), uint64 (3), uint64 ([1; 1; 3]), uint64 ([1; 2]), ...
%!                              uint64 ([1 2 3; 3 4 5]), uint64 ([1; 2; 1; 3]));
%! assert (blkptrC, uint64 ([1 1 1; 1 2 4]));
%!error id=MATLAB:bond2:nInput bond1_rowptr_grid (int64 (1))
%!error id=MATLAB:bond1_rowptr_grid:invalidInput
%! bond1_rowptr_grid (1, int64 (3), int64 ([1; 3]), int64 ([1; 2]), int64 ([1 2 3; 3 4 5]), int64 ([1; 2; 1; 3]))
%!demo
%! ## A's one row selects B's rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2
%! ## in block 2, its row 2 column 1 in block 1 and column 3 in block 2
%! blkptrB = int64 ([1 2 3; 3 4 5]); ciB = int64 ([1; 2; 1; 3]);
%! blkptrC = bond1_rowptr_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB)
%! colidxC = bond1_colidx_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB, 3)
