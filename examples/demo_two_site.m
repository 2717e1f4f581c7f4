function ok = demo_two_site(D, d, density)
%DEMO_TWO_SITE  A two-site operator applied to a state, as a tensor-network code applies it.
%   DEMO_TWO_SITE() builds a state psi(a, s1, s2, b) of two sites of a chain between bonds a and b
%   (bond dimension D = 100, local dimension d = 8, spin 7/2, a random sparse state of density
%   0.05) and applies the exchange part of a Heisenberg bond, H = (S+ x S- + S- x S+)/2, each term
%   a Kronecker product of two site operators:
%     psi'(a, s1', s2', b) = sum over s1, s2 of O1(s1', s1) * O2(s2', s2) * psi(a, s1, s2, b).
%   psi is kept as the layout of BOND2_PRODUCT: one row per (a, b), the pair (s1, s2) as the two
%   column indices; the two terms are two states of one call, with B = O1.' and C = O2.', and are
%   added afterwards. The result is checked against the host's own product of the matricised
%   state, Psi * kron(O1.', O2.') (Psi = D^2 x d^2, column (s1-1)*d + s2), term by term and summed,
%   to a relative tolerance of 1e-12. It prints the time of each and a PASS or FAIL line per check.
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
  [rpA, ciA, vA] = spk_from_sparse({Psi, Psi});
  ciA = [idivide(ciA - 1, int64(d)) + 1, mod(ciA - 1, int64(d)) + 1];  % (s1, s2)
  [rpB, ciB, vB] = spk_from_sparse({O1{1}.', O1{2}.'});
  [rpC, ciC, vC] = spk_from_sparse({O2{1}.', O2{2}.'});

  tic;
  [rpR, ciR, vR] = bond2_product(int64(rows), int64(d), int64(d), int64(d), rpA, ciA, vA, rpB, ciB, vB, ...
                                 rpC, ciC, vC);
  t_kernel = toc;
  tic;
  H = cell(1, 2);
  for t = 1:2, H{t} = Psi * kron(O1{t}.', O2{t}.'); end
  t_host = toc;
  fprintf('  bond2_product, both terms: %.3f s; the host, Psi*kron(O1.'', O2.'') a term: %.3f s\n', ...
          t_kernel, t_host);

  R = spk_to_sparse(rpR, (ciR(:, 1) - 1) * d + ciR(:, 2), vR, [rows d * d]);
  ok = true;
  for t = 1:2
    ok = check(R{t}, H{t}, tol, sprintf('term %d', t)) && ok;
  end
  ok = check(R{1} + R{2}, H{1} + H{2}, tol, 'H psi, the terms added') && ok;
end

function ok = check(R, H, tol, what)
  err = max([0; abs(nonzeros(R - H))]) / max([1; abs(nonzeros(H))]);
  covered = ~any(any(H ~= 0 & R == 0));
  ok = err <= tol && covered;
  if ok, word = 'PASS'; else, word = 'FAIL'; end
  fprintf('  %s %s: relative difference %.2e (tol %g), every entry of the host''s present\n', ...
          word, what, err, tol);
end
