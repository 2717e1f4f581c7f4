function octave_bond2(moddir, reps)
%OCTAVE_BOND2  R = A*kron(B, C) with values: bond2_product against two chained bond1_product calls.
%   OCTAVE_BOND2(MODDIR) puts MODDIR on the path and prints, fastest of REPS runs (default 5),
%   on 1e4 rows of A with 1e5 pairs (j1, j2), nj = nk = 200 and 2000, 10 entries a row of B and
%   of C, one state: bond2_product, and the M path a user would otherwise write (spk_regroup:
%   A's rows (j1, i), bond1_product with C, spk_regroup: T's rows (k2, i), bond1_product with
%   B, spk_regroup: R's rows i; the rows (j1, i) and (k2, i) those that hold an entry alone), each on 1 and 8 threads (SPK_THREADS), and of the M path the
%   time of its three spk_regroup calls (glue) and of its two bond1_product calls (kernels),
%   each the fastest of REPS. Both results are checked equal as matrices.
  if nargin < 2, reps = 5; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('bond2_product')));
  fprintf('\nR = A*kron(B, C), fastest of %d, seconds; ratio = chained / bond2_product (load %s)\n', reps, ...
          load_average());
  fprintf('%6s %7s %3s %10s %10s %7s %9s %9s %9s\n', 'nj=nk', 'pairs', 'thr', 'chained', 'bond2', 'ratio', 'nnz(R)', ...
          'glue', 'kernels');
  n = 1e4; E = 1e5; per = 10;
  for nj = [200 2000]
    rand('seed', nj);
    [rpA, ciA, vA] = spk_from_entries(randi(n, 1, E), [randi(nj, E, 1), randi(nj, E, 1)], rand(1, E), n);
    [rpB, ciB, vB] = spk_from_entries(kron(1:nj, ones(1, per)), randi(nj, nj * per, 1), rand(1, nj * per), nj);
    [rpC, ciC, vC] = spk_from_entries(kron(1:nj, ones(1, per)), randi(nj, nj * per, 1), rand(1, nj * per), nj);
    N = int64(n); J = int64(nj);
    one = @() bond2_product(N, J, J, J, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
    two = @() chained(n, nj, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
    [rp, r, v] = one();
    R1 = sparse(double(spanlabel(rp.', rp(end) - 1)), double((r(:, 1) - 1) * nj + r(:, 2)), v, n, nj * nj);
    [rp2, r2, v2] = two();   % rows i, columns (k1, k2) as bond2_product's
    R2 = sparse(double(spanlabel(rp2.', rp2(end) - 1)), double((r2(:, 1) - 1) * nj + r2(:, 2)), v2, n, nj * nj);
    if max(abs(nonzeros(R1 - R2))) > 1e-12 * max(abs(nonzeros(R1)))
      error('octave_bond2: the two paths differ at nj = %d', nj);
    end
    for t = [1 8]
      tc = fastest(reps, @() with_threads(t, two));
      tb = fastest(reps, @() with_threads(t, one));
      [tg, tk] = glue_and_kernels(reps, t, n, nj, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
      fprintf('%6d %7d %3d %10.4f %10.4f %7.2f %8.2fM %9.4f %9.4f\n', nj, E, t, tc, tb, tc / tb, nnz(R1) / 1e6, tg, tk);
    end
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

% The fastest of reps of the chained path's regrouping and of its products, on t threads.
function [tg, tk] = glue_and_kernels(reps, t, varargin)
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', sprintf('%d', t));
  tg = inf; tk = inf;
  for k = 1:reps
    [~, ~, ~, g, q] = chained(varargin{:});
    tg = min(tg, g); tk = min(tk, q);
  end
  setenv('SPK_THREADS', old);
end

function t = fastest(reps, f)
  t = inf;
  for k = 1:reps
    tic; [~] = f(); t = min(t, toc);
  end
end
