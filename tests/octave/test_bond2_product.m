function tests = test_bond2_product()
%TEST_BOND2_PRODUCT  bond2_product in the host: its values against the host's A*kron(B, C) for
%   every state, its pattern against bond2_colidx given the counts, threads, classes, the states rule.
  if exist('spk_from_sparse', 'file') ~= 2
    addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'mfiles'));
  end
  tests = {
    'worked example', @worked_example
    'random contractions against A*kron(B, C), every state', @against_host
    'pattern of bond2_colidx given the counts', @against_bond2_colidx
    'every thread count gives the same bits', @threads
    'classes and shapes', @classes_shapes
    'states rule', @states_rule
  };
end

function worked_example()
  args = base_args('bond2_product');
  [rp, r, v] = bond2_product(args{:});
  expect_equal(rp, int64([1; 4]), 'r_rowptr');
  expect_equal(r, int64([2 1; 2 3; 1 3]), 'r_colidx');
  expect_equal(v, [2 7 6], 'r_vals');
end

% A random case: A as n-by-(nj1*nj2) sparse matrices (column (j1-1)*nj2+j2), B and C, S states.
function [n, nj1, nj2, nk1, nk2, As, Bs, Cs] = random_case(n, nj1, nj2, nk1, nk2, d, S)
  P = sprand(n, nj1 * nj2, d) ~= 0; Q = sprand(nj1, nk1, d) ~= 0; W = sprand(nj2, nk2, d) ~= 0;
  As = cell(1, S); Bs = cell(1, S); Cs = cell(1, S);
  for s = 1:S
    As{s} = P .* (sprandn(n, nj1 * nj2, 1) + 0.5 * P);
    Bs{s} = Q .* (sprandn(nj1, nk1, 1) - 0.25 * Q);
    Cs{s} = W .* (sprandn(nj2, nk2, 1) + 2 * W);
  end
end

function [rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC] = layout(nj2, As, Bs, Cs)
  [rpA, ciA, vA] = spk_from_sparse(As);
  ciA = [idivide(ciA - 1, int64(nj2)) + 1, mod(ciA - 1, int64(nj2)) + 1];
  [rpB, ciB, vB] = spk_from_sparse(Bs); [rpC, ciC, vC] = spk_from_sparse(Cs);
end

function against_host()
  rand('seed', 11); randn('seed', 11);
  % n, nj1, nj2, nk1, nk2, density, states
  cases = [1 1 1 1 1 1 1; 30 7 5 6 4 0.3 2; 100 20 10 30 15 0.1 3; 200 4 40 50 3 0.05 1; 50 30 30 30 30 0.02 4];
  for c = 1:size(cases, 1)
    x = num2cell(cases(c, :));
    [n, nj1, nj2, nk1, nk2, As, Bs, Cs] = random_case(x{:});
    [rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC] = layout(nj2, As, Bs, Cs);
    [rp, r, v] = bond2_product(int64(n), int64(nj1), int64(nk1), int64(nk2), rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
    R = spk_to_sparse(rp, (r(:, 1) - 1) * nk2 + r(:, 2), v, [n nk1 * nk2]);
    if ~iscell(R), R = {R}; end
    for s = 1:numel(As)
      H = As{s} * kron(Bs{s}, Cs{s});
      err = max([0; abs(nonzeros(R{s} - H))]);
      if err > 1e-12 * max([1; abs(nonzeros(H))])
        error('test:mismatch', 'case %d, state %d: differs from A*kron(B, C) by %g', c, s, err);
      end
      % the host drops what cancels; R keeps it: R's pattern covers the host's
      if any(any(H ~= 0 & R{s} == 0))
        error('test:mismatch', 'case %d, state %d: an entry of the host''s product is missing', c, s);
      end
    end
  end
end

function against_bond2_colidx()
  rand('seed', 5); randn('seed', 5);
  cases = [40 6 5 7 4 0.3; 300 15 12 20 25 0.08; 1 3 3 3 3 1];
  for c = 1:size(cases, 1)
    x = num2cell(cases(c, :));
    [n, nj1, nj2, nk1, nk2, As, Bs, Cs] = random_case(x{:}, 1);
    [rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC] = layout(nj2, As, Bs, Cs);
    [rp, r] = bond2_product(int64(n), int64(nj1), int64(nk1), int64(nk2), rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
    % T's counts: rows (i, j1) of A times spones(C), summed over j1
    [i, jj] = find(As{1});
    M = sparse((i - 1) * nj1 + floor((jj - 1) / nj2) + 1, mod(jj - 1, nj2) + 1, 1, n * nj1, nj2);
    cnt = sum(reshape(full(sum(spones(M) * spones(Cs{1}) ~= 0, 2)), nj1, n), 1)';
    trp = int64([1; 1 + cumsum(cnt)]);
    [rr, tt] = bond2_colidx(int64(n), int64(nj1), int64(nk1), int64(nk2), rpA, ciA, rpB, ciB, rpC, ciC, ...
                            rp(end) - 1, trp(end) - 1, trp);
    expect_equal(r, rr, sprintf('case %d, pairs of R', c));
  end
end

function threads()
  rand('seed', 3); randn('seed', 3);
  [n, nj1, nj2, nk1, nk2, As, Bs, Cs] = random_case(3000, 40, 40, 40, 40, 0.01, 2);
  [rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC] = layout(nj2, As, Bs, Cs);
  old = getenv('SPK_THREADS');
  out = cell(3, 3);
  counts = {'1', '3', '8'};
  for t = 1:3
    setenv('SPK_THREADS', counts{t});
    [out{t, :}] = bond2_product(int64(n), int64(nj1), int64(nk1), int64(nk2), rpA, ciA, vA, rpB, ciB, vB, rpC, ciC, vC);
  end
  setenv('SPK_THREADS', old);
  for t = 2:3
    for k = 1:3
      expect_equal(out{t, k}, out{1, k}, sprintf('SPK_THREADS=%s, output %d', counts{t}, k));
    end
  end
end

function classes_shapes()
  args = base_args('bond2_product');
  args{5} = uint64(args{5});
  [rp, r, v] = bond2_product(args{:});
  expect_equal(class(rp), 'uint64', 'r_rowptr takes a_rowptr''s class');
  expect_equal(class(r), 'int64', 'r_colidx takes a_colidx''s class');
  expect_equal({size(rp), size(r), size(v)}, {[2 1], [3 2], [1 3]}, 'shapes');
  args{6} = uint64(args{6});
  [~, r] = bond2_product(args{:});
  expect_equal(class(r), 'uint64', 'r_colidx uint64');
  [rp, r, v] = bond2_product(int64(0), int64(0), int64(0), int64(0), int64(1), int64(zeros(0, 2)), zeros(3, 0), ...
                             int64(1), int64(zeros(0, 1)), zeros(3, 0), int64(1), int64(zeros(0, 1)), zeros(3, 0));
  expect_equal({rp, size(r), size(v)}, {int64(1), [0 2], [3 0]}, 'no rows');
end

function states_rule()
  args = base_args('bond2_product');
  text = 'A.vals, B.vals and C.vals must have the same number of rows.';
  for k = [7 10 13]
    a = args; a{k} = [a{k}; a{k}];
    expect_error(@() bond2_product(a{:}), 'spk:bond2_product:states', text);
  end
  a = args; a{7} = zeros(0, 2); a{10} = zeros(0, 3); a{13} = zeros(0, 3);
  expect_error(@() bond2_product(a{:}), 'spk:bond2_product:states', text);
end
