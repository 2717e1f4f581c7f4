function ok = demo_two_site(D, d, density)
%DEMO_TWO_SITE  A two-site operator applied to a state, as a tensor-network code applies it.
%   DEMO_TWO_SITE() builds a state psi(a, s1, s2, b) of two sites of a chain between bonds a and b
%   (bond dimension D = 100, local dimension d = 8, spin 7/2, a random sparse state of density
%   0.05) and applies the exchange part of a Heisenberg bond, H = (S+ x S- + S- x S+)/2, each term
%   a Kronecker product of two site operators:
%     psi'(a, s1', s2', b) = sum over s1, s2 of O1(s1', s1) * O2(s2', s2) * psi(a, s1, s2, b).
%   psi is kept as the layout of BOND2_PRODUCT: one row per (a, b), the pair (s1, s2) as the two
%   column indices; the two terms are two states of one call, with B = O1.' and C = O2.', and are
%   added afterwards. SPK_REGROUP makes that layout of the matricised state Psi (D^2 x d^2,
%   column (s1-1)*d + s2: the column into the row, then out of it as two) and the matrix of the
%   result. The same psi' is also computed one site at a time, as single contractions on
%   regrouped operands: SPK_REGROUP moves s1 into the row, BOND1_PRODUCT applies O2 to s2,
%   SPK_REGROUP swaps s1 and s2', BOND1_PRODUCT applies O1 to s1, SPK_REGROUP gives rows (a, b)
%   again; the regrouped rows (s1, ab) and (s2', ab) are those that hold an entry alone
%   (SPK_REGROUP's OCCUPIED, the rows they are passed on). Both are checked against the host's own product Psi * kron(O1.', O2.'), term by
%   term and summed, to a relative tolerance of 1e-12. It prints the time of the kernels and of
%   the regrouping (glue) of each way, and a PASS or FAIL line per check.
%
%   DEMO_TWO_SITE(D, d, DENSITY) sets the sizes. OK = DEMO_TWO_SITE(...) is true when every
%   check passed.
  if nargin < 1, D = 100; end
  if nargin < 2, d = 8; end
  if nargin < 3, density = 0.05; end
  ensure_kernels();
  tol = 1e-12;
  rand('seed', 3); randn('seed', 3);  %#ok<RAND>

  % spin j = (d-1)/2: S+ |m> = sqrt(j(j+1) - m(m+1)) |m+1>, states m = -j..j in order
  j = (d - 1) / 2; m = -j:j - 1;
  Sp = sparse(2:d, 1:d - 1, sqrt(j * (j + 1) - m .* (m + 1)), d, d); Sm = Sp.';
  O1 = {Sp / 2, Sm / 2}; O2 = {Sm, Sp};

  rows = D * D;
  Psi = sprandn(rows, d * d, density);  % row (a-1)*D + b, column (s1-1)*d + s2
  fprintf('H psi, two sites of local dimension %d between bonds of dimension %d: %d x %d, %d entries\n', ...
          d, D, rows, d * d, nnz(Psi));
  [rpP, ciP, vP] = spk_from_sparse({Psi, Psi});
  [rpB, ciB, vB] = spk_from_sparse({O1{1}.', O1{2}.'});
  [rpC, ciC, vC] = spk_from_sparse({O2{1}.', O2{2}.'});
  N = int64(rows); d64 = int64(d);

  % psi's column c = s2 + d*(s1-1) into the row, then out of it as two index columns (s2, s1)
  t = tic;
  [rp1, ci1, v1, r1] = spk_regroup(rpP, ciP, vP, [rows d * d], [1 2], true);   % the rows held alone
  [rpA, ciA, vA] = spk_regroup(rp1, ci1, v1, [rows d d], 1, false, r1);
  ciA = ciA(:, [2 1]);  % (s1, s2)
  t_in = toc(t);
  t = tic;
  [rpR, ciR, vR] = bond2_product(N, d64, d64, d64, rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
  t_kernel = toc(t);
  t = tic;
  R = as_matrix(rpR, ciR, vR, rows, d);
  t_out = toc(t);
  fprintf('  bond2_product, both terms: %.3f s; glue: the layout of Psi %.3f s, the matrix of the result %.3f s\n', ...
          t_kernel, t_in, t_out);

  % one site at a time: rows (s1, ab) times O2.' on s2, rows (s2', ab) times O1.' on s1, rows ab
  t = tic;
  [rp1, ci1, v1, r1] = spk_regroup(rpA, ciA, vA, [rows d d], [2 1], true);        % column s2
  t_glue = toc(t);
  t = tic;
  [rpT, ciT, vT] = bond1_product(int64(numel(r1)), d64, rp1, ci1, v1, rpC, ciC, vC);   % column s2'
  t_sites = toc(t);
  t = tic;
  [rp2, ci2, v2, r2] = spk_regroup(rpT, ciT, vT, [d rows d], [3 2], true, r1);  % rows (s2', ab), column s1
  t_glue = t_glue + toc(t);
  t = tic;
  [rpS, ciS, vS] = bond1_product(int64(numel(r2)), d64, rp2, ci2, v2, rpB, ciB, vB);   % column s1'
  t_sites = t_sites + toc(t);
  t = tic;
  [rpS, ciS, vS] = spk_regroup(rpS, ciS, vS, [d rows d], 2, false, r2);  % rows ab, columns (s2', s1')
  t_glue = t_glue + toc(t);
  S = as_matrix(rpS, ciS(:, [2 1]), vS, rows, d);
  fprintf('  one site at a time, two bond1_product calls: %.3f s; glue: three spk_regroup calls %.3f s\n', ...
          t_sites, t_glue);

  tic;
  H = cell(1, 2);
  for t = 1:2, H{t} = Psi * kron(O1{t}.', O2{t}.'); end
  t_host = toc;
  fprintf('  the host, Psi*kron(O1.'', O2.'') a term: %.3f s\n', t_host);

  ok = true;
  for t = 1:2
    ok = check(R{t}, H{t}, tol, sprintf('term %d, bond2_product', t)) && ok;
    ok = check(S{t}, H{t}, tol, sprintf('term %d, one site at a time', t)) && ok;
  end
  ok = check(R{1} + R{2}, H{1} + H{2}, tol, 'H psi, the terms added') && ok;
end

% The states of a layout with rows ab and index columns (s1, s2) as rows-by-d^2 sparse
% matrices, column (s1-1)*d + s2: the columns into the row, then out of it as one.
function M = as_matrix(rp, ci, v, rows, d)
  [rp, ci, v, r] = spk_regroup(rp, ci(:, [2 1]), v, [rows d d], [1 2 3], true);
  [rp, ci, v] = spk_regroup(rp, ci, v, [rows d * d], 1, false, r);
  M = spk_to_sparse(rp, ci, v, [rows d * d]);
end

function ok = check(R, H, tol, what)
  err = max([0; abs(nonzeros(R - H))]) / max([1; abs(nonzeros(H))]);
  covered = ~any(any(H ~= 0 & R == 0));
  ok = err <= tol && covered;
  if ok, word = 'PASS'; else, word = 'FAIL'; end
  fprintf('  %s %s: relative difference %.2e (tol %g), every entry of the host''s present\n', ...
          word, what, err, tol);
end
