function octave_bond2(moddir, reps)
%OCTAVE_BOND2  R = A*kron(B, C) with values: bond2_product against two chained bond1_product calls.
%   OCTAVE_BOND2(MODDIR) puts MODDIR on the path and prints, fastest of REPS runs (default 5),
%   on 1e4 rows of A with 1e5 pairs (j1, j2), nj = nk = 200 and 2000, 10 entries a row of B and
%   of C, one state: bond2_product, and the M path a user would otherwise write (A regrouped by
%   (i, j1) with spk_from_entries, bond1_product with C, T regrouped by (i, k2), bond1_product
%   with B), each on 1 and 8 threads (SPK_THREADS). Both results are checked equal as matrices.
  if nargin < 2, reps = 5; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('bond2_product')));
  fprintf('\nR = A*kron(B, C), fastest of %d, seconds; ratio = chained / bond2_product (load %s)\n', reps, ...
          load_average());
  fprintf('%6s %7s %3s %10s %10s %7s %9s\n', 'nj=nk', 'pairs', 'thr', 'chained', 'bond2', 'ratio', 'nnz(R)');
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
    [rp2, c2, v2] = two();   % rows (i, k2), columns k1
    i2 = double(spanlabel(rp2.', rp2(end) - 1));
    R2 = sparse(floor((i2 - 1) / nj) + 1, (double(c2) - 1) * nj + mod(i2 - 1, nj) + 1, v2, n, nj * nj);
    if max(abs(nonzeros(R1 - R2))) > 1e-12 * max(abs(nonzeros(R1)))
      error('octave_bond2: the two paths differ at nj = %d', nj);
    end
    for t = [1 8]
      tc = fastest(reps, @() with_threads(t, two));
      tb = fastest(reps, @() with_threads(t, one));
      fprintf('%6d %7d %3d %10.4f %10.4f %7.2f %8.2fM\n', nj, E, t, tc, tb, tc / tb, nnz(R1) / 1e6);
    end
  end
end

% T = A*C on j2, rows (i, j1); regrouped by (i, k2); R = T*B on j1: rows (i, k2), columns k1.
function [rp, ci, v] = chained(n, nj, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC)
  ia = spanlabel(rpA.', rpA(end) - 1);
  [rp1, ci1, v1] = spk_from_entries((ia - 1) * nj + ciA(:, 1), ciA(:, 2), vA, n * nj);
  [rpT, ciT, vT] = bond1_product(int64(n * nj), int64(nj), rp1, ci1, v1, rpC, ciC, vC);
  it = spanlabel(rpT.', rpT(end) - 1);   % row (i-1)*nj + j1
  [rp2, ci2, v2] = spk_from_entries(idivide(it - 1, int64(nj)) * nj + ciT, mod(it - 1, int64(nj)) + 1, vT, n * nj);
  [rp, ci, v] = bond1_product(int64(n * nj), int64(nj), rp2, ci2, v2, rpB, ciB, vB);
end

function t = fastest(reps, f)
  t = inf;
  for k = 1:reps
    tic; [~] = f(); t = min(t, toc);
  end
end
