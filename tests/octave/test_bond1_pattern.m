function tests = test_bond1_pattern()
%TEST_BOND1_PATTERN  bond1_pattern in the host: what bond1_rowptr and then bond1_colidx give.
  tests = {
    'worked example', @worked_example
    'random products against the two calls', @random_products
    'threads', @threads
    'faults as bond1_rowptr reports them', @faults
  };
end

function worked_example()
  [rp, ci] = bond1_pattern(int64(2), int64(3), int64([1;2;3]), int64([1;1]), int64([1;3]), int64([3;1]));
  expect_equal(rp, int64([1;3;5]), 'rowptrC');
  expect_equal(ci, int64([3;1;3;1]), 'colidxC');
  expect_equal(bond1_pattern(int64(2), int64(3), int64([1;2;3]), int64([1;1]), int64([1;3]), int64([3;1])), ...
               int64([1;3;5]), 'rowptrC alone');
end

% Shapes from empty to skewed; a rowptrA longer than n+1 and uint64 classes on some.
function random_products()
  rand('seed', 3);
  % rows of A, rows of B, columns of C, most entries a row of A, of B
  cases = [0 1 1 1 1; 1 1 1 1 1; 30 20 25 4 4; 200 50 300 10 40; 5 300 7 80 3; 400 400 2000 2 60];
  for c = 1:size(cases, 1)
    [r, k, m, pa, pb] = deal(cases(c, 1), cases(c, 2), cases(c, 3), cases(c, 4), cases(c, 5));
    [rpA, ciA] = random_csr(r, k, pa); [rpB, ciB] = random_csr(k, m, pb);
    if mod(c, 2), rpA = [rpA; repmat(rpA(end), 3, 1)]; end
    if c == 4, rpA = uint64(rpA); ciA = uint64(ciA); end
    n = int64(r); mm = int64(m);
    what = sprintf('case %d', c);
    [rp, ci] = bond1_pattern(n, mm, rpA, ciA, rpB, ciB);
    want = bond1_rowptr(n, mm, rpA, ciA, rpB, ciB);
    expect_equal(rp, want, [what ', rowptrC']);
    expect_equal(ci, bond1_colidx(n, mm, rpA, ciA, rpB, ciB, double(want(end) - 1)), [what ', colidxC']);
  end
end

function threads()
  rand('seed', 5);
  [rpA, ciA] = random_csr(20000, 5000, 16); [rpB, ciB] = random_csr(5000, 20000, 16);
  n = int64(20000); m = int64(20000);
  [rp1, ci1] = bond1_pattern(n, m, rpA, ciA, rpB, ciB);
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', '8');
  [rp8, ci8] = bond1_pattern(n, m, rpA, ciA, rpB, ciB);
  setenv('SPK_THREADS', old);
  expect_equal(rp8, rp1, 'rowptrC on 8 threads');
  expect_equal(ci8, ci1, 'colidxC on 8 threads');
  expect_equal(ci1, bond1_colidx(n, m, rpA, ciA, rpB, ciB, double(rp1(end) - 1)), 'colidxC');
end

% The same first fault as bond1_rowptr, under bond1_pattern's own identifier.
function faults()
  n = int64(2); m = int64(3);
  cases = {
    {int64([1;2;9]), int64([1;1]), int64([1;3]), int64([3;1])}
    {int64([1;2;3]), int64([1;9]), int64([1;3]), int64([3;1])}
    {int64([1;2;3]), int64([1;1]), int64([1;4]), int64([3;1])}
    {int64([1;2;3]), int64([1;1]), int64([1;3]), int64([3;5])}
  };
  for c = 1:numel(cases)
    a = cases{c};
    try
      bond1_rowptr(n, m, a{:}); want = '';
    catch err
      want = err.message(numel('bond1_rowptr: ') + 1:end);
    end
    expect_error(@() bond1_pattern(n, m, a{:}), 'spk:bond1_pattern:invalidInput', want);
  end
end
