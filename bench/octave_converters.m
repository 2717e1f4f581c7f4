function octave_converters(moddir, reps)
%OCTAVE_CONVERTERS  spk_from_sparse and spk_from_entries beside the host's own call of the same work.
%   OCTAVE_CONVERTERS(MODDIR) puts the module folder MODDIR on the path and times, on one thread,
%   REPS calls each (default 7) interleaved: spk_from_sparse of three states of W1's size with
%   different patterns (W1's A and B, and A + B; bench/octave_workloads.m) beside the host's
%   A + B + (A + B), and of one full 2000 x 2000 state beside sparse() of it; spk_from_entries
%   of W1's A as a list of entries in random order beside sparse(i, j, v) of that list. For
%   each: the first call in this process, the median and the worst, and the ratio to the host
%   of each figure. Run it in a fresh Octave.
  if nargin < 2, reps = 7; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('spk_from_sparse')));
  w = octave_workloads();
  [~, ~, A, B] = w{1}{:};
  states = {A, B, A + B};
  F = rand(2000);
  [i, j, v] = find(A);
  p = randperm(numel(i));
  i = i(p); j = j(p); v = v(p)';
  R = rows(A); K = columns(A);
  old = getenv('SPK_THREADS'); setenv('SPK_THREADS', '1');
  t = zeros(6, reps);
  for r = 1:reps
    tic; [rp, ci, vs] = spk_from_sparse(states); t(1, r) = toc; clear rp ci vs;
    tic; U = states{1} + states{2} + states{3}; t(2, r) = toc; clear U;
    tic; [rp, ci, vs] = spk_from_sparse(F); t(3, r) = toc; clear rp ci vs;
    tic; U = sparse(F); t(4, r) = toc; clear U;
    tic; [rp, ci, vs] = spk_from_entries(i, j, v, R); t(5, r) = toc; clear rp ci vs;
    tic; U = sparse(i, j, v', R, K); t(6, r) = toc; clear U;
  end
  setenv('SPK_THREADS', old);
  fprintf('load %s; %d entries of A, %d in the union of the three states\n', load_average(), nnz(A), ...
          nnz(spones(A) + spones(B)));
  names = {'from_sparse 3', 'host A+B+C', 'from_sparse F', 'host sparse(F)', 'from_entries', 'host sparse()'};
  fprintf('%-15s %8s %8s %8s\n', '', 'first', 'median', 'worst');
  for q = 1:6
    fprintf('%-15s %8.4f %8.4f %8.4f\n', names{q}, t(q, 1), median(t(q, :)), max(t(q, :)));
    if mod(q, 2) == 0
      a = t(q - 1, :); h = t(q, :);
      fprintf('%-15s %8.2f %8.2f %8.2f\n', 'ratio', a(1) / h(1), median(a) / median(h), max(a) / max(h));
    end
  end
end
