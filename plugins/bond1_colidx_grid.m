%BOND1_COLIDX_GRID  Column indices of the product pattern C = A*B when B's rows are in blocks.
%
%   COLIDXC = BOND1_COLIDX_GRID(N, M, ROWPTRA, COLIDXA, BLKPTRB, COLIDXB, NNZ) fills the
%   column indices of C = A*B block after block and row after row: row 1's block 1, row
%   1's block 2, ..., row N's last block. Inside a block the columns are in order of first
%   discovery (A's entries in storage order, then the selected block of B in storage
%   order); they are not sorted. A column found in several blocks of a row is stored once
%   in each of them.
%
%   N, M, ROWPTRA, COLIDXA, BLKPTRB, COLIDXB  as for BOND1_ROWPTR_GRID
%   NNZ      number of stored entries of C, any numeric scalar, truncated toward zero:
%            BLKPTRC(end,end)-1 of BOND1_ROWPTR_GRID
%
%   COLIDXC is NNZ-by-1 in the class of COLIDXA; the columns of block c of C's row i are
%   at BLKPTRC(i,c)..BLKPTRC(i,c+1)-1. Elements past the product's entries stay 0; with
%   NBLK = 0 nothing is stored.
%
%   Example:
%     rpA = int64([1;3]); ciA = int64([1;2]);
%     gB = int64([1 2 3; 3 4 5]); ciB = int64([1;2;1;3]);
%     gC = bond1_rowptr_grid(int64(1), int64(3), rpA, ciA, gB, ciB);
%     ciC = bond1_colidx_grid(int64(1), int64(3), rpA, ciA, gB, ciB, gC(end)-1)  % [1;2;3]
%
%   A product with more entries than NNZ, and any argument that would make it read or
%   write outside an array, raise "MATLAB:bond1_colidx_grid:invalidInput" with a message
%   naming the argument.
%
%   See also BOND1_ROWPTR_GRID, BOND1_COLIDX.

%!test
%! ## A's one row selects B's rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2
%! ## in block 2, its row 2 column 1 in block 1 and column 3 in block 2
%! blkptrB = int64 ([1 2 3; 3 4 5]); ciB = int64 ([1; 2; 1; 3]);
%! ci = bond1_colidx_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB, 3);
%! assert (ci, int64 ([1; 2; 3]));
%!error id=MATLAB:bond2:nInput bond1_colidx_grid (int64 (1))
%!error id=MATLAB:bond1_colidx_grid:invalidInput
%! ## room for 2 columns where the product has 3
%! bond1_colidx_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), int64 ([1 2 3; 3 4 5]), ...
%!                    int64 ([1; 2; 1; 3]), 2)
%!demo
%! ## A's one row selects B's rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2
%! ## in block 2, its row 2 column 1 in block 1 and column 3 in block 2
%! blkptrB = int64 ([1 2 3; 3 4 5]); ciB = int64 ([1; 2; 1; 3]);
%! blkptrC = bond1_rowptr_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB)
%! colidxC = bond1_colidx_grid (int64 (1), int64 (3), int64 ([1; 3]), int64 ([1; 2]), blkptrB, ciB, 3)
