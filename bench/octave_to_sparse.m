function octave_to_sparse(moddir, reps)
%OCTAVE_TO_SPARSE  spk_to_sparse of W1's C against the bond1_product call that makes C.
%   OCTAVE_TO_SPARSE(MODDIR) puts the module folder MODDIR on the path and times, on one thread,
%   bond1_product of W1 (bench/octave_workloads.m) and spk_to_sparse of its output, REPS calls
%   each (default 7) interleaved: the first call of each in this process, the median and the
%   worst, and the ratio spk_to_sparse / bond1_product of each figure. Run it in a fresh Octave.
  if nargin < 2, reps = 7; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('spk_to_sparse')));
  w = octave_workloads();
  [~, ~, A, B] = w{1}{:};
  [rpA, ciA, vA] = spk_from_sparse(A); [rpB, ciB, vB] = spk_from_sparse(B);
  n = int64(rows(A)); m = int64(columns(B));
  old = getenv('SPK_THREADS'); setenv('SPK_THREADS', '1');
  tp = zeros(1, reps); tt = zeros(1, reps);
  for r = 1:reps
    tic; [rpC, ciC, vC] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB); tp(r) = toc;
    tic; C = spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)]); tt(r) = toc;
    if r < reps, clear C rpC ciC vC; end
  end
  setenv('SPK_THREADS', old);
  same = isequal(C, A * B);
  fprintf('W1 (load %s): C %d entries, nzmax %d, isequal(C, A*B) %d\n', load_average(), nnz(C), nzmax(C), same);
  fprintf('%-14s %8s %8s %8s\n', '', 'first', 'median', 'worst');
  fprintf('%-14s %8.4f %8.4f %8.4f\n', 'bond1_product', tp(1), median(tp), max(tp));
  fprintf('%-14s %8.4f %8.4f %8.4f\n', 'spk_to_sparse', tt(1), median(tt), max(tt));
  fprintf('%-14s %8.2f %8.2f %8.2f\n', 'ratio', tt(1) / tp(1), median(tt) / median(tp), max(tt) / max(tp));
end
