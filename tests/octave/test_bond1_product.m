function tests = test_bond1_product()
%TEST_BOND1_PRODUCT  bond1_product in the host: its pattern against bond1_rowptr/bond1_colidx,
%   its values against the host's own A*B for every state, classes, shapes, the states rule.
  if exist('spk_from_sparse', 'file') ~= 2
    addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'mfiles'));
  end
  tests = {
    'worked example', @worked_example
    'random products against A*B, every state', @against_host
    'classes and shapes', @classes_shapes
    'states rule', @states_rule
  };
end

function worked_example()
  [rp, ci, v] = bond1_product(int64(2), int64(3), int64([1;3;4]), int64([1;2;1]), [1 2 3; -1 0 1], ...
                              int64([1;3;4]), int64([3;1;3]), [10 20 30; 1 2 3]);
  expect_equal(rp, int64([1;3;5]), 'rowptrC');
  expect_equal(ci, int64([3;1;3;1]), 'colidxC');
  expect_equal(v, [70 20 30 60; -1 -2 1 2], 'valsC');
end

function against_host()
  rand('seed', 7);
  % rows of A, rows of B, columns of B, density, states
  cases = [1 1 1 1 1; 30 20 25 0.1 1; 50 40 60 0.05 4; 80 10 200 0.3 3; 200 200 200 0.02 2; 5 300 7 0.5 4];
  for c = 1:size(cases, 1)
    [r, k, m, d, S] = deal(cases(c, 1), cases(c, 2), cases(c, 3), cases(c, 4), cases(c, 5));
    P = sprand(r, k, d) ~= 0; Q = sprand(k, m, d) ~= 0;
    As = cell(1, S); Bs = cell(1, S);
    for s = 1:S, As{s} = P .* sprandn(r, k, 1); Bs{s} = Q .* sprandn(k, m, 1); end
    As = cellfun(@(X) X + P * 0.5, As, 'UniformOutput', false);  % every state on the whole pattern
    Bs = cellfun(@(X) X - Q * 0.25, Bs, 'UniformOutput', false);
    [rpA, ciA, vA] = spk_from_sparse(As); [rpB, ciB, vB] = spk_from_sparse(Bs);
    n = int64(r); mm = int64(m);
    [rp, ci, v] = bond1_product(n, mm, rpA, ciA, vA, rpB, ciB, vB);
    what = sprintf('case %d', c);
    expect_equal(rp, bond1_rowptr(n, mm, rpA, ciA, rpB, ciB), [what ', rowptrC']);
    expect_equal(ci, bond1_colidx(n, mm, rpA, ciA, rpB, ciB, double(rp(end) - 1)), [what ', colidxC']);
    C = spk_to_sparse(rp, ci, v, [r m]);
    if S == 1, C = {C}; end
    for s = 1:S
      H = As{s} * Bs{s};
      % the host adds each entry's terms in the same order (k ascending): equal to a few ulps at most
      err = max([0; abs(nonzeros(C{s} - H))]);
      if err > 4 * eps * max([1; abs(nonzeros(H))]) || ~isequal(spones(C{s}), spones(H))
        error('test:mismatch', '%s, state %d: differs from A*B by %g', what, s, err);
      end
    end
  end
end

function classes_shapes()
  args = base_args('bond1_product');
  args{3} = uint64(args{3}); args{7} = uint64(args{7});
  [rp, ci, v] = bond1_product(args{:});
  expect_equal(class(rp), 'uint64', 'rowptrC takes rowptrA''s class');
  expect_equal(class(ci), 'int64', 'colidxC takes colidxA''s class');
  expect_equal(size(rp), [3 1], 'rowptrC is (n+1)-by-1');
  expect_equal(size(ci), [4 1], 'colidxC is nnz-by-1');
  expect_equal(size(v), [2 4], 'valsC is S-by-nnz');
  args{4} = uint64(args{4});
  [~, ci] = bond1_product(args{:});
  expect_equal(class(ci), 'uint64', 'colidxC uint64');
  [rp, ci, v] = bond1_product(int64(0), int64(0), int64(1), int64(zeros(0, 1)), zeros(3, 0), int64(1), ...
                              int64(zeros(0, 1)), zeros(3, 0));
  expect_equal({rp, size(ci), size(v)}, {int64(1), [0 1], [3 0]}, 'no rows');
end

function states_rule()
  args = base_args('bond1_product');
  rest = ': both need one row a state, the same number of rows and at least one.';
  sa = size(args{5});
  for vb = {[10 20 30], zeros(0, 3), [1 2 3; 4 5 6; 7 8 9]}
    a = args; a{8} = vb{1};
    text = sprintf('valsA is %d-by-%d and valsB is %d-by-%d%s', sa, size(vb{1}), rest);
    expect_error(@() bond1_product(a{:}), 'spk:bond1_product:states', text);
  end
  a = args; a{5} = zeros(0, 3); a{8} = zeros(0, 3);
  expect_error(@() bond1_product(a{:}), 'spk:bond1_product:states', ['valsA is 0-by-3 and valsB is 0-by-3' rest]);
end
