function A = spk_to_sparse(rowptr, colidx, vals, sz)
%SPK_TO_SPARSE  Sparse matrices, one a state, from compressed-row arrays.
%   A = SPK_TO_SPARSE(ROWPTR, COLIDX, VALS, SZ) builds the sparse matrix of a compressed-row
%   tensor with one index column: ROWPTR (R+1 elements), COLIDX (one column index per entry,
%   in any order within a row), VALS S-by-NNZ doubles. SZ is [R K], or K alone (the number
%   of columns; R is then numel(ROWPTR)-1). Entries of a row that share a column are added,
%   as A*B adds the terms that reach one column.
%
%   With S = 1, A is an R-by-K sparse double matrix; with S > 1, a 1-by-S cell array of them,
%   state s in A{s}. VALS with no rows (or omitted, or []) gives the pattern: ones where the
%   tensor stores an entry.
%
%   Row i holds entries ROWPTR(i) .. ROWPTR(i+1)-1 and is empty when ROWPTR(i+1) <= ROWPTR(i).
%   Index arrays may be of any integer or double class holding whole numbers. An entry
%   outside COLIDX or VALS, a column outside 1..K, or an SZ that does not fit ROWPTR raise
%   "spk:to_sparse:invalidInput".
%
%   Example:
%     A = spk_to_sparse(int64([1;3;4]), int64([1;3;3]), [1 2 3], [2 3]);
%     % full(A) = [1 0 2; 0 0 3]
%
%   See also SPK_FROM_SPARSE, SPK_MTIMES.
  if nargin < 3
    vals = [];
  end
  rp = double(rowptr(:));
  ci = double(colidx(:));
  R = max(numel(rp) - 1, 0);
  if nargin < 4 || isempty(sz)
    K = max([0; ci]);
  elseif isscalar(sz)
    K = double(sz);
  else
    if numel(sz) ~= 2 || double(sz(1)) ~= R
      error('spk:to_sparse:invalidInput', ...
            'spk_to_sparse: size %s does not fit a rowptr of %d elements', ...
            mat2str(double(sz(:)')), numel(rp));
    end
    K = double(sz(2));
  end
  S = size(vals, 1);  % 0 for [] or a 0-by-NNZ array: the pattern

  % The entries of every row, in order: rowptr(i) .. rowptr(i+1)-1.
  counts = max(rp(2:end) - rp(1:end-1), 0);
  total = sum(counts);
  rows = repeat((1:R)', counts);
  before = cumsum([0; counts]);
  at = repeat(reshape(rp(1:R), [], 1) - before(1:R), counts) + (0:total-1)';
  room = numel(ci);
  if S > 0
    room = min(room, size(vals, 2));
  end
  if total > 0 && (min(at) < 1 || max(at) > room)
    error('spk:to_sparse:invalidInput', ...
          'spk_to_sparse: the row pointers reach entries %d..%d, outside the %d entries given', ...
          min(at), max(at), room);
  end
  cols = ci(at);
  if any(cols < 1 | cols > K | cols ~= fix(cols))
    bad = cols(find(cols < 1 | cols > K | cols ~= fix(cols), 1));
    error('spk:to_sparse:invalidInput', ...
          'spk_to_sparse: column index %g is not a column (1..%d)', bad, K);
  end
  if S == 0
    A = sparse(rows, cols, 1, R, K);
    A = spones(A);
    return;
  end
  A = cell(1, S);
  for s = 1:S
    A{s} = sparse(rows, cols, vals(s, at).', R, K);
  end
  if S == 1
    A = A{1};
  end
end

function y = repeat(v, counts)
% v(k) counts(k) times, as a column (Octave 7's repelem fails when every count is 0)
  keep = counts(:) > 0;
  v = reshape(v, [], 1);
  v = v(keep);
  c = counts(keep);
  if isempty(c)
    y = zeros(0, 1);
    return;
  end
  step = zeros(sum(c), 1);
  step(cumsum([1; c(1:end-1)])) = 1;
  y = v(cumsum(step));
end
