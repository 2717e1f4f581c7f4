function w = octave_workloads()
%OCTAVE_WORKLOADS  The three products every Octave benchmark times, as host sparse matrices.
%   W = OCTAVE_WORKLOADS() is a cell array of {name, label, A, B}: W1, 200 000 x 200 000 with
%   8 random columns a row, times another such; W2, the 5-point Laplacian of a 700 x 700 grid,
%   squared; W3, 20 000 x 2 000 with 50 a row times 2 000 x 2 000 with 50 a row. Columns are
%   uniform, values uniform in (0, 1), from a fixed seed; a column drawn twice in a row is one
%   entry (sparse() sums it), so a few rows hold one or two fewer.
  rand('seed', 1); %#ok<RAND>
  g = 700;
  T = spdiags(repmat([-1 2 -1], g, 1), -1:1, g, g);
  L = kron(speye(g), T) + kron(T, speye(g));
  w = {{'W1', 'rand 200k x8 * 200k x8', random_sparse(200000, 200000, 8), random_sparse(200000, 200000, 8)}, ...
       {'W2', 'laplacian 700^2 squared', L, L}, ...
       {'W3', 'rand 20k x50 * 2k x50', random_sparse(20000, 2000, 50), random_sparse(2000, 2000, 50)}};
end

function M = random_sparse(rows, cols, per_row)
  M = sparse(repelem((1:rows)', per_row), randi(cols, per_row * rows, 1), rand(per_row * rows, 1), rows, cols);
end
