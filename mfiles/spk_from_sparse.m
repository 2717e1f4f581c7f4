function [rowptr, colidx, vals, sz] = spk_from_sparse(A)
%SPK_FROM_SPARSE  Compressed-row arrays of a sparse matrix, or of S states of one size.
%   [ROWPTR, COLIDX, VALS] = SPK_FROM_SPARSE(A) gives, for an R-by-K sparse (or full) real
%   matrix A, the compressed-row form the kernels take:
%     ROWPTR  (R+1)-by-1 int64: row i holds entries ROWPTR(i) .. ROWPTR(i+1)-1
%     COLIDX  NNZ-by-1 int64, the column of every entry, ascending within a row
%     VALS    1-by-NNZ double, the values
%
%   [ROWPTR, COLIDX, VALS] = SPK_FROM_SPARSE({A1, ..., AS}) does the same for S matrices of
%   one size, the states of one tensor. The pattern is the union of the states' patterns
%   (when they share a pattern, that pattern); VALS is S-by-NNZ, row s holding the values of
%   state s, with an explicit 0 where that state has no entry.
%
%   [..., SZ] = SPK_FROM_SPARSE(...) also gives SZ = [R K].
%
%   Logical matrices count as double. Complex values, matrices of different sizes, an empty
%   cell array and anything that is not a numeric or logical matrix raise
%   "spk:from_sparse:invalidInput".
%
%   Example:
%     [rp, ci, v] = spk_from_sparse(sparse([1 0 2; 0 0 3]))
%     % rp = [1;3;4], ci = [1;3;3], v = [1 2 3]
%
%   See also SPK_TO_SPARSE, SPK_MTIMES.
  if iscell(A)
    states = A(:).';
    if isempty(states)
      error('spk:from_sparse:invalidInput', 'spk_from_sparse: the cell array holds no states');
    end
  else
    states = {A};
  end
  S = numel(states);
  for s = 1:S
    X = states{s};
    if ~(isnumeric(X) || islogical(X)) || ndims(X) ~= 2
      error('spk:from_sparse:invalidInput', ...
            'spk_from_sparse: state %d is a %s, not a numeric or logical matrix', s, class(X));
    end
    if ~isreal(X)
      error('spk:from_sparse:invalidInput', 'spk_from_sparse: state %d is complex', s);
    end
    if s > 1 && ~isequal(size(X), size(states{1}))
      error('spk:from_sparse:invalidInput', ...
            'spk_from_sparse: state %d is %s, state 1 is %s', s, mat2str(size(X)), ...
            mat2str(size(states{1})));
    end
    if ~issparse(X) || ~isa(X, 'double')
      states{s} = sparse(double(X));
    end
  end
  sz = size(states{1});
  R = sz(1);

  % The union pattern, walked row by row: find on the transpose lists the entries of row 1,
  % then row 2, ..., columns ascending within each row.
  P = states{1} ~= 0;
  for s = 2:S
    P = P | (states{s} ~= 0);
  end
  [c, r] = find(P.');
  counts = accumarray(r(:), 1, [R 1]);
  rowptr = int64(cumsum([1; counts]));
  colidx = int64(c(:));
  nnz_ = numel(c);
  vals = zeros(S, nnz_);
  if nnz_ > 0
    at = sub2ind(sz, r(:), c(:));
    for s = 1:S
      vals(s, :) = full(states{s}(at)).';
    end
  end
end
