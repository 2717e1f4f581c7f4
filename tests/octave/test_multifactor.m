function tests = test_multifactor()
%TEST_MULTIFACTOR  bond2_colidx, outer2_pattern and outer3_pattern in the host, and the one-call
%   bond2_pattern, outer2_pairs and outer3_triples.
  tests = {
    'worked examples', @worked_examples
    'fewer outputs than computed', @fewer_outputs
    'random sorted pairs against the reference', @random_pairs
    'one call: the old kernels given the counts found', @one_call_shapes
    'one call: the same on 1 and 8 threads, rowptr in its class', @one_call_threads
  };
end

function worked_examples()
  [r, t] = bond2_colidx(int64(1), int64(2), int64(2), int64(3), int64([1; 3]), int64([1 2; 2 1]), ...
                        int64([1; 2; 4]), int64([2; 2; 1]), int64([1; 2; 4]), int64([3; 1; 3]), ...
                        int64(3), int64(3), int64([1; 4]));
  expect_equal(t, int64([1 1; 1 3; 2 3]), 'bond2 T');
  expect_equal(r, int64([2 1; 2 3; 1 3]), 'bond2 R');
  [r, t] = outer2_pattern(int64(1), int64(2), int64(3), int64([1; 3]), int64([1 2; 2 2]), ...
                          int64([1; 3; 5]), int64([1; 3; 2; 3]), int64(4), int64(5), int64([1; 5]));
  expect_equal(t, int64([1 2; 1 3; 2 2; 2 3; 0 0]), 'outer2 T, one surplus row');
  expect_equal(r, int64([5 3 2; 6 3 3; 4 2 2; 0 0 0]), 'outer2 R, one surplus row');
  [r, t2, t1] = outer3_pattern(int64(1), int64(2), int64(2), int64([1; 3]), int64([1 1 2; 2 1 1]), ...
                               int64([1; 3; 4]), int64([1; 2; 2]), int64(3), int64(4), int64(3), ...
                               int64([1; 5]), int64([1; 4]));
  expect_equal(t1, int64([1 1 2; 2 1 1; 2 1 2]), 'outer3 T1');
  expect_equal(t2, int64([1 2 2; 2 1 1; 2 2 1; 2 2 2]), 'outer3 T2');
  expect_equal(r, int64([4 2 2 2; 2 2 1 1; 3 2 2 1]), 'outer3 R');
end

function fewer_outputs()
  args = {int64(1), int64(2), int64(2), int64([1; 3]), int64([1 1 2; 2 1 1]), int64([1; 3; 4]), ...
          int64([1; 2; 2]), int64(3), int64(4), int64(3), int64([1; 5]), int64([1; 4])};
  outer3_pattern(args{:});
  expect_equal(ans, int64([4 2 2 2; 2 2 1 1; 3 2 2 1]), 'nlhs = 0'); %#ok<NOANS>
  [r, t2] = outer3_pattern(args{:});
  expect_equal(r, int64([4 2 2 2; 2 2 1 1; 3 2 2 1]), 'nlhs = 2, R');
  expect_equal(t2, int64([1 2 2; 2 1 1; 2 2 1; 2 2 2]), 'nlhs = 2, T2');
  r = outer2_pattern(int64(1), int64(2), int64(3), int64([1; 3]), uint64([1 2; 2 2]), ...
                     int64([1; 3; 5]), int64([1; 3; 2; 3]), int64(3), int64(4), int64([1; 5]));
  expect_equal(r, uint64([5 3 2; 6 3 3; 4 2 2]), 'nlhs = 1, uint64');
end

function random_pairs()
  % R by its definition: every pair (k1, k2), k2 <= k1, of B(j1,:) x B(j2,:) over a row's entries,
  % in the order of T's entries; T likewise from A and B.
  rand('seed', 3); %#ok<RAND>
  for trial = 1:15
    nrows = randi([0 12]); nj = randi(6); nk = randi(6);
    B = cell(nj, 1); rpB = int64(1); ciB = int64([]);
    for j = 1:nj
      B{j} = sort(randperm(nk, randi([0 min(3, nk)])));
      ciB = [ciB; int64(B{j}(:))]; rpB(end+1, 1) = rpB(end) + numel(B{j}); %#ok<AGROW>
    end
    rpA = int64(1); ciA = int64(zeros(0, 2)); T = zeros(0, 2); rpT = 1; R = zeros(0, 3);
    for i = 1:nrows
      ti = zeros(0, 2);
      for e = 1:randi([0 4])
        j = randi(nj, 1, 2); ciA(end+1, :) = j; %#ok<AGROW>
        for k2 = B{j(2)}
          if ~ismember([j(1) k2], ti, 'rows'), ti(end+1, :) = [j(1) k2]; end %#ok<AGROW>
        end
      end
      rpA(end+1, 1) = size(ciA, 1) + 1; %#ok<AGROW>
      ri = zeros(0, 3);
      for e = 1:size(ti, 1)
        for k1 = B{ti(e, 1)}(B{ti(e, 1)} >= ti(e, 2))
          k2 = ti(e, 2);
          rank = (k2 - 1) * nk - (k2 - 1) * (k2 - 2) / 2 + (k1 - k2) + 1;
          if ~ismember([k1 k2], ri(:, 2:3), 'rows'), ri(end+1, :) = [rank k1 k2]; end %#ok<AGROW>
        end
      end
      T = [T; ti]; R = [R; ri]; rpT(end+1, 1) = size(T, 1) + 1; %#ok<AGROW>
    end
    [r, t] = outer2_pattern(int64(nrows), int64(nj), int64(nk), rpA, ciA, rpB, ciB, ...
                            int64(size(R, 1)), int64(size(T, 1)), int64(rpT));
    expect_equal(t, int64(T), sprintf('T, trial %d', trial));
    expect_equal(r, int64(R), sprintf('R, trial %d', trial));
  end
end

% Shapes {nrows, nj, nk, most entries a row of A, of B}: nrows 0, empty rows, repeated entries.
function shapes = one_call_table()
  shapes = {{0, 2, 3, 3, 2}, {1, 1, 1, 2, 1}, {7, 2, 2, 4, 2}, {25, 5, 4, 3, 3}, {40, 8, 6, 6, 4}};
end

% The arguments of the three calls on one shape: A's pairs and triples, B (unsorted, and sorted
% for the outer kernels), C; a_rowptr in class cls.
function [b2, o2, o3] = one_call_args(s, cls)
  [n, nj, nk, pa, pb] = s{:};
  [rpA, ci] = random_csr(n, nj, pa);
  ciA2 = [ci, int64(randi(nj, numel(ci), 1))]; ciA3 = [ciA2, int64(randi(nj, numel(ci), 1))];
  [rpB, ciB] = random_csr(nj, nk, pb); [rpC, ciC] = random_csr(nj, nk + 1, pb);
  [rpS, ciS] = spk_sortrows(rpB, ciB);
  rpA = cast(rpA, cls);
  b2 = {int64(n), int64(nj), int64(nk), int64(nk + 1), rpA, ciA2, rpB, ciB, rpC, ciC};
  o2 = {int64(n), int64(nj), int64(nk), rpA, ciA2, rpS, ciS};
  o3 = {int64(n), int64(nj), int64(nk), rpA, ciA3, rpS, ciS};
end

function one_call_shapes()
  rand('seed', 25); %#ok<RAND>
  for s = one_call_table()
    for trial = 1:3
      [b2, o2, o3] = one_call_args(s{1}, 'int64');
      what = sprintf('nrows %d, trial %d', s{1}{1}, trial);
      [rp, r, tp, t] = bond2_pattern(b2{:});
      [r0, t0] = bond2_colidx(b2{:}, rp(end) - 1, tp(end) - 1, tp);
      expect_equal({r, t}, {r0, t0}, ['bond2_pattern, ' what]);
      expect_equal(rp(1), int64(1), ['bond2_pattern R starts at 1, ' what]);
      [rp, r, tp, t] = outer2_pairs(o2{:});
      [r0, t0] = outer2_pattern(o2{:}, rp(end) - 1, tp(end) - 1, tp);
      expect_equal({r, t}, {r0, t0}, ['outer2_pairs, ' what]);
      [rp, r, t2p, t2, t1p, t1] = outer3_triples(o3{:});
      [r0, t20, t10] = outer3_pattern(o3{:}, rp(end) - 1, t2p(end) - 1, t1p(end) - 1, t2p, t1p);
      expect_equal({r, t2, t1}, {r0, t20, t10}, ['outer3_triples, ' what]);
    end
  end
end

function one_call_threads()
  rand('seed', 26); %#ok<RAND>
  [b2, o2, o3] = one_call_args({300, 20, 30, 8, 6}, 'uint64');
  calls = {@bond2_pattern, b2, 4; @outer2_pairs, o2, 4; @outer3_triples, o3, 6};
  for k = 1:rows(calls)
    [f, a, nout] = calls{k, :};
    one = cell(1, nout); eight = cell(1, nout);
    [one{:}] = with_threads(1, f, a);
    [eight{:}] = with_threads(8, f, a);
    expect_equal(eight, one, [func2str(f) ', 8 threads']);
    expect_equal(class(one{1}), 'uint64', [func2str(f) ', r_rowptr in the class of a_rowptr']);
    expect_equal(class(one{2}), 'int64', [func2str(f) ', r_colidx in the class of a_colidx']);
  end
end

function varargout = with_threads(n, f, a)
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', sprintf('%d', n));
  [varargout{1:nargout}] = f(a{:});
  setenv('SPK_THREADS', old);
end
