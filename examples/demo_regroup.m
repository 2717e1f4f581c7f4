function ok = demo_regroup(ni, nj, nk, nl, per_row, S)
%DEMO_REGROUP  A 3-index contraction C(i,j,l) = sum_k A(i,j,k)*B(k,l) through bond1_product.
%   DEMO_REGROUP() builds a random tensor A with rows i and index columns (j, k) (default
%   ni = 20000, nj = 8, nk = 20000, about PER_ROW = 24 entries a row of A) and a matrix B
%   with rows k and columns l (nl = 20000, 8 entries a row), S = 2 states each, and computes
%   C with rows i and index columns (j, l):
%     1. SPK_REGROUP moves j into A's row: rows (i, j), columns k;
%     2. BOND1_PRODUCT contracts k: rows (i, j), columns l;
%     3. SPK_REGROUP moves j back out: rows i, columns (j, l).
%   C is checked against the host: A as the (ni*nj)-by-nk sparse matrix of every state times
%   B's, its entries made into rows i and columns (j, l) by SPK_FROM_ENTRIES; the pattern
%   exactly, the values to a relative tolerance of 1e-12. It prints the glue's time (the two
%   regroups) beside the kernel call's.
%
%   DEMO_REGROUP(NI, NJ, NK, NL, PER_ROW, S) sets the sizes.
%   OK = DEMO_REGROUP(...) is true when the check passed.
  if nargin < 1, ni = 20000; end
  if nargin < 2, nj = 8; end
  if nargin < 3, nk = 20000; end
  if nargin < 4, nl = 20000; end
  if nargin < 5, per_row = 24; end
  if nargin < 6, S = 2; end
  ensure_kernels();
  rand('seed', 11);  %#ok<RAND>
  tol = 1e-12;

  % A: entries (i; j, k) with S states, rows sorted, repeats summed
  E = ni * per_row;
  [rpA, ciA, vA] = spk_from_entries(repmat(1:ni, 1, per_row), [randi(nj, E, 1) randi(nk, E, 1)], ...
                                    rand(S, E), ni);
  % B: rows k, columns l
  E = nk * 8;
  [rpB, ciB, vB] = spk_from_entries(repmat(1:nk, 1, 8), randi(nl, E, 1), rand(S, E), nk);
  fprintf('C(i,j,l) = sum_k A(i,j,k) B(k,l): ni = %d, nj = %d, nk = %d, nl = %d, S = %d\n', ...
          ni, nj, nk, nl, S);
  fprintf('nnz(A) = %d, nnz(B) = %d, kernels from %s\n', size(ciA, 1), size(ciB, 1), ...
          fileparts(which('spk_regroup')));

  t = tic();
  [rp2, ci2, v2] = spk_regroup(rpA, ciA, vA, [ni nj nk], [1 2]);   % rows (i, j), columns k
  t_in = toc(t);
  t = tic();
  [rpC2, ciC2, vC2] = bond1_product(int64(ni * nj), int64(nl), rp2, ci2, v2, rpB, ciB, vB);
  t_kernel = toc(t);
  t = tic();
  [rpC, ciC, vC] = spk_regroup(rpC2, ciC2, vC2, [ni nj nl], 1);    % rows i, columns (j, l)
  t_out = toc(t);
  fprintf('nnz(C) = %d\n', size(ciC, 1));
  fprintf('glue: spk_regroup into the row  %8.3f s\n', t_in);
  fprintf('      spk_regroup out of it     %8.3f s\n', t_out);
  fprintf('kernel: bond1_product           %8.3f s\n', t_kernel);
  fprintf('glue / kernel                   %8.2f\n', (t_in + t_out) / t_kernel);

  % The host: A as an (ni*nj)-by-nk matrix, state by state, its product made into C's layout.
  t = tic();
  rowA = repelem((1:ni)', double(diff(rpA)));
  r = rowA + ni * (double(ciA(:, 1)) - 1);
  ri = []; rl = []; rv = [];
  for s = 1:S
    As = sparse(r, double(ciA(:, 2)), vA(s, :)', ni * nj, nk);
    Bs = sparse(repelem((1:nk)', double(diff(rpB))), double(ciB), vB(s, :)', nk, nl);
    [p, l, x] = find(As * Bs);
    if s == 1, ri = p; rl = l; rv = zeros(S, numel(p)); end
    rv(s, :) = x';
  end
  [rpH, ciH, vH] = spk_from_entries(mod(ri - 1, ni)' + 1, [floor((ri - 1) / ni) + 1, rl], rv, ni);
  fprintf('host (sparse products and the layout)  %8.3f s\n', toc(t));
  [rpS, ciS, vS] = spk_sortrows(rpC, ciC, vC);
  pattern_ok = isequal(rpS, rpH) && isequal(ciS, ciH);
  rel = max(abs(vS(:) - vH(:))) / max(abs(vH(:)));
  ok = pattern_ok && rel <= tol;
  fprintf('%s pattern, %s values (relative difference %.2g)\n', pass(pattern_ok), pass(rel <= tol), rel);
end

function s = pass(ok)
  if ok, s = 'PASS'; else, s = 'FAIL'; end
end
