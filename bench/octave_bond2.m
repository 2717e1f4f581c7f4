function octave_bond2(moddir, varargin)
%OCTAVE_BOND2  R = A*kron(B, C) with values: bond2_product against two chained bond1_product calls.
%   OCTAVE_BOND2(MODDIR) puts MODDIR on the path and times, on 1e4 rows of A with 1e5 pairs
%   (j1, j2), nj = nk = 200 and 2000, 10 entries a row of B and of C, one state: bond2_product,
%   and the M path a user would otherwise write (spk_regroup: A's rows (j1, i), bond1_product
%   with C, spk_regroup: T's rows (k2, i), bond1_product with B, spk_regroup: R's rows i; the
%   rows (j1, i) and (k2, i) those that hold an entry alone), each on 1 and 8 threads
%   (SPK_THREADS). Each row runs in PROCS fresh octave-cli processes (default 4), each timing
%   REPS calls of each path interleaved (default 7), the one that goes first alternating
%   (fresh_calls, timed_pairs), and prints for each the first call of a fresh process, the
%   median and the worst of its calls, the ratios chained / bond2_product (above 1 bond2_product
%   is faster) and the load (print_calls); then the median and worst over the M path's calls of
%   its three spk_regroup calls (glue) and of its two bond1_product calls (kernels). Both
%   results are checked equal as matrices once a process, after the first call was timed.
%   OCTAVE_BOND2(MODDIR, 'nj', [200 2000], 'threads', [1 8], 'procs', 4, 'reps', 7) picks them.
%   With 'child', {NJ, T, FIRST} it is one such process.
  o = struct('nj', [200 2000], 'threads', [1 8], 'procs', 4, 'reps', 7, 'child', []);
  for k = 1:2:numel(varargin), o.(varargin{k}) = varargin{k + 1}; end
  if ~isempty(o.child)
    child(moddir, o.child{:}, o.reps);
    return;
  end
  fprintf('R = A*kron(B, C), 1e4 rows, 1e5 pairs (modules %s); %d fresh octave-cli processes a row, %d calls a process\n', ...
          moddir, o.procs, o.reps);
  fprintf('ratio = chained / bond2_product; glue and kernels: the chained path''s parts, median / worst\n');
  print_calls();
  for nj = o.nj
    for t = o.threads
      r = fresh_calls(sprintf('octave_bond2(''%s'', ''child'', {%d, %d, FIRST}, ''reps'', %d)', moddir, nj, t, o.reps), ...
                      o.procs, o.reps);
      label = sprintf('nj=nk=%d', nj);
      print_calls(label, r, {'chained', 'bond2_product'}, t);
      g = r.parts(:, :, 1); q = r.parts(:, :, 2);
      fprintf('%-14s %3d %-14s %8s %8.3f %8.3f\n%-14s %3d %-14s %8s %8.3f %8.3f\n', label, t, 'glue', '', ...
              median(g(:)), max(g(:)), label, t, 'kernels', '', median(q(:)), max(q(:)));
    end
  end
end

% One fresh process: the operands made, then reps interleaved pairs on t threads.
function child(moddir, nj, t, first, reps)
  addpath(moddir);
  n = 1e4; E = 1e5; per = 10;
  rand('seed', nj);
  [rpA, ciA, vA] = spk_from_entries(randi(n, 1, E), [randi(nj, E, 1), randi(nj, E, 1)], rand(1, E), n);
  [rpB, ciB, vB] = spk_from_entries(kron(1:nj, ones(1, per)), randi(nj, nj * per, 1), rand(1, nj * per), nj);
  [rpC, ciC, vC] = spk_from_entries(kron(1:nj, ones(1, per)), randi(nj, nj * per, 1), rand(1, nj * per), nj);
  N = int64(n); J = int64(nj);
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', sprintf('%d', t));
  ours = @() one(N, J, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
  host = @() two(n, nj, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
  timed_pairs(first, reps, ours, host, 'parts', 2, 'check', @(R) check(R, host(), n, nj));
  setenv('SPK_THREADS', old);
end

function R = one(N, J, varargin)
  [rp, r, v] = bond2_product(N, J, J, J, varargin{:});
  R = {rp, r, v};
end

function [R, parts] = two(n, nj, varargin)
  [rp, ci, v, tg, tk] = chained(n, nj, varargin{:});
  R = {rp, ci, v}; parts = [tg tk];
end

% Both results as n x nj^2 matrices, rows i and columns (k1, k2), equal to rounding.
function check(R, R2, n, nj)
  M = @(R) sparse(double(spanlabel(R{1}.', R{1}(end) - 1)), double((R{2}(:, 1) - 1) * nj + R{2}(:, 2)), R{3}, n, nj * nj);
  M1 = M(R); M2 = M(R2);
  if max(abs(nonzeros(M1 - M2))) > 1e-12 * max(abs(nonzeros(M1)))
    error('octave_bond2: the two paths differ at nj = %d', nj);
  end
end

% T = A*C on j2, rows (j1, i); regrouped to rows (k2, i); R = T*B on j1, columns k1; regrouped
% back to rows i, columns (k1, k2). The rows (j1, i) and (k2, i) are those that hold an entry
% alone (r1, r2: which they are). tg: the time of the regrouping, tk: of the two products.
function [rp, ci, v, tg, tk] = chained(n, nj, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC)
  J = int64(nj);
  t0 = tic; [rp1, ci1, v1, r1] = spk_regroup(rpA, ciA, vA, [n nj nj], [2 1], true); tg = toc(t0);           % column j2
  t0 = tic; [rpT, ciT, vT] = bond1_product(int64(numel(r1)), J, rp1, ci1, v1, rpC, ciC, vC); tk = toc(t0);  % column k2
  t0 = tic; [rp2, ci2, v2, r2] = spk_regroup(rpT, ciT, vT, [nj n nj], [3 2], true, r1); tg = tg + toc(t0);  % column j1
  t0 = tic; [rpR, ciR, vR] = bond1_product(int64(numel(r2)), J, rp2, ci2, v2, rpB, ciB, vB); tk = tk + toc(t0); % column k1
  t0 = tic; [rp, ci, v] = spk_regroup(rpR, ciR, vR, [nj n nj], 2, false, r2); ci = ci(:, [2 1]); tg = tg + toc(t0);
end
