%REINDEX  Permute the rows of a sparse tensor.
%
%   [ROWPTRO, COLIDXO, VALSO] = REINDEX(ROWPTR, COLIDX, VALS, NROWS, ORDER) copies rows
%   ORDER(1), ..., ORDER(NROWS) of the tensor (ROWPTR, COLIDX, VALS) into a new tensor: row j
%   of the result is source row ORDER(j), with its entries in stored order, every index
%   column of COLIDX and every state of VALS. With ORDER a permutation of 1..R and NROWS = R
%   the outputs are completely filled.
%
%   ROWPTR   (R+1)-by-1 row pointers, int64 or uint64
%   COLIDX   NNZ-by-K column indices, int64 or uint64
%   VALS     S-by-NNZ real double values, one column per stored entry
%   NROWS    number of rows to copy, an int64 or uint64 scalar read as it is stored;
%            0 or negative copies no row
%   ORDER    source rows 1..R, int64 or uint64, any shape, at least NROWS elements;
%            elements after NROWS are not read
%
%   The outputs have the shapes and classes of ROWPTR, COLIDX and VALS. With T =
%   ROWPTRO(NROWS+1)-1 the result is ROWPTRO(1:NROWS+1), COLIDXO(1:T,:) and VALSO(:,1:T);
%   everything after it is 0.
%
%   Example:
%     rp = int64([1; 3; 3; 4]); ci = int64([5; 6; 7]); v = [10 20 30];
%     [rpo, cio, vo] = reindex(rp, ci, v, int64(3), int64([3 2 1]))
%     % rpo = [1; 2; 2; 4], cio = [7; 5; 6], vo = [30 10 20]
%
%   An ORDER value outside 1..R, NROWS above numel(ORDER) or numel(ROWPTR)-1, a listed row
%   whose entries lie outside COLIDX or VALS, a result larger than the outputs and arguments
%   of the wrong class raise "MATLAB:reindex:invalidInput" with a message naming the argument.
%
%   See also PICKSLICE.

%!test
%! rp = int64 ([1; 3; 3; 4]); ci = int64 ([5; 6; 7]); v = [10 20 30];
%! [rpo, cio, vo] = reindex (rp, ci, v, int64 (3), int64 ([3 2 1]));
%! assert (rpo, int64 ([1; 2; 2; 4]));
%! assert (cio, int64 ([7; 5; 6]));
%! assert (vo, [30 10 20]);
%!error id=MATLAB:bond2:nInput reindex (int64 ([1; 2]))
%!error id=MATLAB:reindex:invalidInput
%! ## row 4 of a tensor of 3 rows
%! reindex (int64 ([1; 3; 3; 4]), int64 ([5; 6; 7]), [10 20 30], int64 (3), int64 ([3 4 1]))
%!demo
%! rp = int64 ([1; 3; 3; 4]); ci = int64 ([5; 6; 7]); v = [10 20 30];
%! [rpo, cio, vo] = reindex (rp, ci, v, int64 (3), int64 ([3 2 1]))
