function octave_mtimes(moddir, reps)
%OCTAVE_MTIMES  The user's path from the host's own sparse matrices: SPK_MTIMES against A*B.
%   OCTAVE_MTIMES(MODDIR) puts the module folder MODDIR on the path (build/octave-native for the
%   .oct modules, build/octave for the .mex ones) and prints, fastest of REPS runs (default 5),
%   every output made afresh by each call:
%     - spk_mtimes(A, B) against the host's A*B on W1, W2 and W3, on one thread and on
%       min(8, cores) (SPK_THREADS), with isequal of the results;
%     - spk_mtimes of S = 4 states of W1 against four A*B;
%     - spk_from_sparse of W1's A and B, spk_to_sparse of A and of C = A*B (one thread and
%       min(8, cores)), each against bond1_product's time on one thread.
%   Ratios above 1: ours is faster. The load average is printed with each table; the machine's
%   other work only ever adds time, so the fastest run is the figure.
  if nargin < 2, reps = 5; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('spk_mtimes')));
  cores = nproc(); nt = min(8, cores);
  w = octave_workloads();

  fprintf('\nspk_mtimes(A, B) against A*B, seconds (%d cores; load %s)\n', cores, load_average());
  fprintf('%-4s %9s %9s %7s %9s %7s %8s %8s\n', 'work', 'A*B', 'ours 1t', 'ratio', ...
          sprintf('ours %dt', nt), 'ratio', 'isequal', 'nnz(C)');
  for k = 1:numel(w)
    [name, ~, A, B] = w{k}{:};
    t_host = best(reps, @() A * B);
    t1 = best(reps, @() with_threads(1, @() spk_mtimes(A, B)));
    tn = best(reps, @() with_threads(nt, @() spk_mtimes(A, B)));
    C = A * B;
    same = isequal(spk_mtimes(A, B), C) && isequal(with_threads(nt, @() spk_mtimes(A, B)), C);
    fprintf('%-4s %9.4f %9.4f %7.2f %9.4f %7.2f %8d %8d\n', name, t_host, t1, t_host / t1, tn, ...
            t_host / tn, same, nnz(C));
    clear C;
  end

  [~, ~, A, B] = w{1}{:};
  S = 4; As = cell(1, S); Bs = cell(1, S);
  for s = 1:S, As{s} = A * s; Bs{s} = B * (S + 1 - s); end
  fprintf('\nS = %d states of W1 against %d products A*B, seconds (load %s)\n', S, S, load_average());
  t_host = best(reps, @() cellfun(@mtimes, As, Bs, 'UniformOutput', false));
  t1 = best(reps, @() with_threads(1, @() spk_mtimes(As, Bs)));
  tn = best(reps, @() with_threads(nt, @() spk_mtimes(As, Bs)));
  Cs = spk_mtimes(As, Bs);
  same = all(cellfun(@(c, a, b) isequal(c, a * b), Cs, As, Bs));
  fprintf('%d x A*B %.4f, ours 1t %.4f (%.2fx), ours %dt %.4f (%.2fx), isequal %d\n', S, t_host, t1, ...
          t_host / t1, nt, tn, t_host / tn, same);
  clear Cs;

  fprintf('\nconverters on W1 against bond1_product on one thread, seconds (load %s)\n', load_average());
  [rpA, ciA, vA] = spk_from_sparse(A); [rpB, ciB, vB] = spk_from_sparse(B);
  n = int64(rows(A)); m = int64(columns(B));
  [rpC, ciC, vC] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB);
  t_prod = best(reps, @() with_threads(1, @() bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB)));
  t_from = best(reps, @() spk_from_sparse(A)) + best(reps, @() spk_from_sparse(B));
  t_toa = best(reps, @() spk_to_sparse(rpA, ciA, vA, size(A)));
  t_to1 = best(reps, @() with_threads(1, @() spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)])));
  t_ton = best(reps, @() with_threads(nt, @() spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)])));
  fprintf('bond1_product %.4f (C: %d entries)\n', t_prod, numel(ciC));
  fprintf('spk_from_sparse of A and B   %.4f  %.2f of it\n', t_from, t_from / t_prod);
  fprintf('spk_to_sparse of A           %.4f  %.2f of it\n', t_toa, t_toa / t_prod);
  fprintf('spk_to_sparse of C, 1t       %.4f  %.2f of it\n', t_to1, t_to1 / t_prod);
  fprintf('spk_to_sparse of C, %dt       %.4f  %.2f of it\n', nt, t_ton, t_ton / t_prod);
end

function t = best(reps, f)
  t = inf;
  for r = 1:reps
    tic; x = f(); t = min(t, toc); clear x;
  end
end
