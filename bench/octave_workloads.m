function w = octave_workloads(which)
%OCTAVE_WORKLOADS  The three products every Octave benchmark times, as host sparse matrices.
%   W = OCTAVE_WORKLOADS() is a cell array of {name, label, A, B}: W1, 200 000 x 200 000 with
%   8 random columns a row, times another such; W2, the 5-point Laplacian of a 700 x 700 grid,
%   squared; W3, 20 000 x 2 000 with 50 a row times 2 000 x 2 000 with 50 a row. Columns are
%   uniform, values uniform in (0, 1), from a fixed seed; a column drawn twice in a row is one
%   entry (sparse() sums it), so a few rows hold one or two fewer.
%   W = OCTAVE_WORKLOADS(WHICH) makes only the workloads numbered in WHICH (the others' A and B
%   are empty); each is the same as in the full list (the random draws of the others are made).
  if nargin < 1, which = 1:3; end
  rand('seed', 1); %#ok<RAND>
  g = 700;
  W1 = {random_sparse(200000, 200000, 8, any(which == 1)), random_sparse(200000, 200000, 8, any(which == 1))};
  if any(which == 2)
    T = spdiags(repmat([-1 2 -1], g, 1), -1:1, g, g);
    L = kron(speye(g), T) + kron(T, speye(g));
  else
    L = [];
  end
  W3 = {random_sparse(20000, 2000, 50, any(which == 3)), random_sparse(2000, 2000, 50, any(which == 3))};
  w = {{'W1', 'rand 200k x8 * 200k x8', W1{:}}, ...
       {'W2', 'laplacian 700^2 squared', L, L}, ...
       {'W3', 'rand 20k x50 * 2k x50', W3{:}}};
end

% The draws are made whether the matrix is or not, so that the workloads after it are the same.
function M = random_sparse(rows, cols, per_row, make)
  j = randi(cols, per_row * rows, 1); v = rand(per_row * rows, 1);
  M = [];
  if make, M = sparse(repelem((1:rows)', per_row), j, v, rows, cols); end
end
