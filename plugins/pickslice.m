%PICKSLICE  Copy listed rows of a sparse tensor.
%
%   [ROWPTRO, COLIDXO, VALSO] = PICKSLICE(ROWPTR, COLIDX, VALS, ~, PICK) copies rows
%   PICK(1), PICK(2), ... of the tensor (ROWPTR, COLIDX, VALS) into a new tensor: row j of
%   the result is source row PICK(j), with its entries in stored order, every index column
%   of COLIDX and every state of VALS. Rows may be listed in any order and more than once.
%
%   ROWPTR   (R+1)-by-1 row pointers, int64 or uint64
%   COLIDX   NNZ-by-K column indices (K index columns), int64 or uint64
%   VALS     S-by-NNZ real double values, one column per stored entry (S may be 0)
%   ~        the fourth argument is not read
%   PICK     source rows 1..R, int64 or uint64, a row, a column or any shape
%
%   The outputs have the shapes and classes of ROWPTR, COLIDX and VALS. With n = numel(PICK)
%   and T = ROWPTRO(n+1)-1, the result is ROWPTRO(1:n+1), COLIDXO(1:T,:) and VALSO(:,1:T);
%   everything after it is 0. ROWPTRO(1) is 1 even for an empty PICK.
%
%   Example:
%     rp = int64([1; 3; 3; 4]); ci = int64([5 1; 6 2; 7 3]); v = [10 20 30];
%     [rpo, cio, vo] = pickslice(rp, ci, v, [], int64([3 1]))
%     % rpo = [1; 2; 4; 0], cio = [7 3; 5 1; 6 2], vo = [30 10 20]
%
%   A PICK value outside 1..R, a listed row whose entries lie outside COLIDX or VALS, a
%   result larger than the outputs (n+1 above numel(ROWPTR), T above NNZ) and arguments of
%   the wrong class raise "MATLAB:pickslice:invalidInput" with a message naming the argument.
%
%   See also REINDEX.

%!test
%! rp = int64 ([1; 3; 3; 4]); ci = int64 ([5 1; 6 2; 7 3]); v = [10 20 30];
%! [rpo, cio, vo] = pickslice (rp, ci, v, [], int64 ([3 1]));
%! assert (rpo, int64 ([1; 2; 4; 0]));
%! assert (cio, int64 ([7 3; 5 1; 6 2]));
%! assert (vo, [30 10 20]);
%!error id=MATLAB:bond2:nInput pickslice (int64 ([1; 2]))
%!error id=MATLAB:pickslice:invalidInput
%! ## row 4 of a tensor of 3 rows
%! pickslice (int64 ([1; 3; 3; 4]), int64 ([5 1; 6 2; 7 3]), [10 20 30], [], int64 ([4 1]))
%!demo
%! rp = int64 ([1; 3; 3; 4]); ci = int64 ([5 1; 6 2; 7 3]); v = [10 20 30];
%! [rpo, cio, vo] = pickslice (rp, ci, v, [], int64 ([3 1]))
