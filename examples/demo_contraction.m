function ok = demo_contraction(n, per_row, S)
%DEMO_CONTRACTION  The whole contraction C = A*B of two multi-state tensors, three ways.
%   DEMO_CONTRACTION() builds random n-by-n tensors A and B with S states that share one
%   pattern (default n = 20000, 8 random entries a row, S = 3), as host sparse matrices
%   A{s}, B{s}, turns them into the compressed-row layout with SPK_FROM_SPARSE, and computes
%   C = A*B for every state
%     1. with the one call BOND1_PRODUCT,
%     2. with the sequence a user would otherwise glue: BOND1_ROWPTR and BOND1_COLIDX for
%        C's pattern, BOND1_VALS_COLIDX for A's value and C's column of every product term,
%        PICKSLICE for B's value of every term, SPANLABEL for every term's row, and
%        ACCUMARRAY of the products onto the positions of C's entries,
%     3. with the host's own A{s}*B{s}.
%   Each kernel result is checked against the host for every state: the pattern exactly
%   (spones), the values to a relative tolerance of 1e-12 (largest difference over the
%   largest magnitude of the host's C). It prints the time of each way and a PASS or FAIL
%   line per check.
%
%   DEMO_CONTRACTION(N, PER_ROW, S) sets the size, the entries a row and the states.
%   OK = DEMO_CONTRACTION(...) is true when every check passed.
  if nargin < 1, n = 20000; end
  if nargin < 2, per_row = 8; end
  if nargin < 3, S = 3; end
  ensure_kernels();
  tol = 1e-12;
  rand('seed', 7); randn('seed', 7);  %#ok<RAND>

  fprintf('C = A*B, A and B %d x %d with %d random entries a row, S = %d states\n', ...
          n, n, per_row, S);
  fprintf('kernels from %s\n', fileparts(which('bond1_rowptr')));
  A = random_states(n, n, per_row, S);
  B = random_states(n, n, per_row, S);

  t = tic();
  [rpA, ciA, vA] = spk_from_sparse(A);
  [rpB, ciB, vB] = spk_from_sparse(B);
  fprintf('layout (spk_from_sparse of A and B):        %8.3f s\n', toc(t));
  nn = int64(n);
  m = int64(n);

  % 3. The host, state by state.
  H = cell(1, S);
  t = tic();
  for s = 1:S
    H{s} = A{s} * B{s};
  end
  t_host = toc(t);

  % 2. The glued sequence.
  t = tic();
  [rpC, ciC, vC, steps] = glued_product(nn, m, rpA, ciA, vA, rpB, ciB, vB);
  t_glue = toc(t);

  % 1. The one call.
  t = tic();
  [rpP, ciP, vP] = bond1_product(nn, m, rpA, ciA, vA, rpB, ciB, vB);
  t_one = toc(t);

  nnzC = double(rpC(end) - 1);
  fprintf('nnz(A) = %d, nnz(B) = %d, product terms = %d, nnz(C) = %d\n\n', numel(ciA), ...
          numel(ciB), sum(double(rpB(double(ciA) + 1) - rpB(double(ciA)))), nnzC);
  fprintf('times (all %d states):\n', S);
  fprintf('  bond1_product, one call                   %8.3f s\n', t_one);
  fprintf('  glued sequence of the plug-ins            %8.3f s\n', t_glue);
  fprintf('    bond1_rowptr + bond1_colidx (pattern)   %8.3f s\n', steps(1));
  fprintf('    bond1_vals_colidx + pickslice (terms)   %8.3f s\n', steps(2));
  fprintf('    spanlabel, positions, accumarray        %8.3f s\n', steps(3));
  fprintf('  host A{s}*B{s}, %d products                %8.3f s (%.3f s a state)\n\n', S, ...
          t_host, t_host / S);

  ok = true;
  fprintf('checks against the host (pattern exactly, values to relative %g):\n', tol);
  ok = check('bond1_product', rpP, ciP, vP, H, n, tol) && ok;
  same = isequal(rpP, rpC) && isequal(ciP(1:nnzC), ciC(1:nnzC));
  ok = verdict(same, 'bond1_product: rowptr and colidx identical to bond1_rowptr/bond1_colidx') && ok;
  ok = check('glued sequence', rpC, ciC, vC, H, n, tol) && ok;
  if ok
    fprintf('\nall checks passed\n');
  else
    fprintf('\nSOME CHECKS FAILED\n');
  end
  if nargout == 0
    clear ok;
  end
end

function [rpC, ciC, vC, steps] = glued_product(n, m, rpA, ciA, vA, rpB, ciB, vB)
% C = A*B for every state from the pattern and term plug-ins, glued in the host. STEPS holds
% the seconds of the pattern, of the terms and of the accumulation.
  S = size(vA, 1);
  steps = zeros(1, 3);
  t = tic();
  % C's pattern: row pointers, then the columns of every row in order of first discovery.
  rpC = bond1_rowptr(n, m, rpA, ciA, rpB, ciB);
  nnzC = double(rpC(end) - 1);
  ciC = bond1_colidx(n, m, rpA, ciA, rpB, ciB, nnzC);
  steps(1) = toc(t);
  t = tic();

  % The product terms: A's entry l paired with every entry of B's row ciA(l).
  lenB = rpB(2:end) - rpB(1:end-1);
  per_entry = lenB(ciA);                        % terms of every entry of A
  nterms = double(sum(per_entry));
  [tvA, tcol] = bond1_vals_colidx(n, [], rpA, ciA, vA, rpB, ciB, [], [], nterms, int64(S), 0);

  % B's value of every term: the rows ciA(1), ciA(2), ... of B, in term order. pickslice
  % writes into outputs shaped like its inputs, so B is padded to the terms' size first.
  nA = numel(ciA);
  rp_pad = [rpB; repmat(rpB(end), max(nA + 1 - numel(rpB), 0), 1)];
  ci_pad = [ciB; zeros(max(nterms - numel(ciB), 0), 1, 'int64')];
  v_pad = [vB, zeros(S, max(nterms - size(vB, 2), 0))];
  [~, ~, tvB] = pickslice(rp_pad, ci_pad, v_pad, [], ciA);
  steps(2) = toc(t);
  t = tic();

  % The row of every term (spanlabel of the terms' row pointers), and the position in C of
  % the entry it lands on: the entry of that row holding its column.
  tp = [int64(1); cumsum(per_entry) + 1];       % first term of every entry of A
  row_of_term = spanlabel(tp(rpA).', nterms);
  row_of_entry = spanlabel(rpC.', nnzC);
  mm = double(m);
  key_entry = (double(row_of_entry) - 1) * mm + double(ciC);
  key_term = (double(row_of_term) - 1) * mm + double(tcol(1:nterms));
  [found, pos] = ismember(key_term, key_entry);
  if ~all(found)
    error('spk:demo:glue', 'demo_contraction: a term found no entry of C');
  end

  vC = zeros(S, nnzC);
  for s = 1:S
    vC(s, :) = accumarray(pos, tvA(s, 1:nterms).' .* tvB(s, 1:nterms).', [nnzC 1]).';
  end
  steps(3) = toc(t);
end

function ok = check(what, rpC, ciC, vC, H, n, tol)
  S = numel(H);
  nnzC = double(rpC(end) - 1);
  P = spk_to_sparse(rpC, ciC(1:nnzC), [], [n n]);
  C = spk_to_sparse(rpC, ciC(1:nnzC), vC(:, 1:nnzC), [n n]);
  if S == 1
    C = {C};
  end
  ok = true;
  for s = 1:S
    same = nnz(P) == nnzC && isequal(P, spones(H{s}));
    ok = verdict(same, sprintf('%s, state %d: pattern equals spones(A{%d}*B{%d}) (%d entries)', ...
                               what, s, s, s, nnz(H{s}))) && ok;
    scale = full(max(abs(nonzeros(H{s}))));
    d = C{s} - H{s};
    err = full(max([0; abs(nonzeros(d))])) / max(scale, realmin);
    ok = verdict(err <= tol, sprintf('%s, state %d: values, relative difference %.2e (tol %g)', ...
                                     what, s, err, tol)) && ok;
  end
end

function ok = verdict(ok, text)
  if ok
    fprintf('  PASS %s\n', text);
  else
    fprintf('  FAIL %s\n', text);
  end
end

function M = random_states(rows, cols, per_row, S)
% S sparse matrices sharing one random pattern of about PER_ROW entries a row.
  i = repmat((1:rows), per_row, 1);
  j = randi(cols, per_row, rows);
  P = sparse(i(:), j(:), 1, rows, cols);
  [i, j] = find(P);
  M = cell(1, S);
  for s = 1:S
    M{s} = sparse(i, j, 2 * rand(numel(i), 1) - 1, rows, cols);
  end
end

