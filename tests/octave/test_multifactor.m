function tests = test_multifactor()
%TEST_MULTIFACTOR  bond2_colidx, outer2_pattern and outer3_pattern in the host.
  tests = {
    'worked examples', @worked_examples
    'fewer outputs than computed', @fewer_outputs
    'random sorted pairs against the reference', @random_pairs
    'count errors, inputs first', @count_errors
    'out of memory', @out_of_memory
    'invalid inputs', @invalid_inputs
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

function count_errors()
  z = int64(1);
  expect_error(@() bond2_colidx(z, z, z, z, z, z, z, z, z, z, z, z), 'MATLAB:bond2:nInput', '13 inputs required.');
  expect_error(@() three(@() bond2_colidx(z, z, z, z, z, z, z, z, z, z, z, z)), 'MATLAB:bond2:nInput', ...
               '13 inputs required.');
  expect_error(@() three(@() bond2_colidx(z, z, z, z, z, z, z, z, z, z, z, z, z)), 'MATLAB:bond1:nOutput', ...
               'Max 2 outputs required.');
  expect_error(@() outer2_pattern(z, z, z, z, z, z, z, z, z, z, z), 'MATLAB:bond2:nInput', '10 inputs required.');
  expect_error(@() three(@() outer2_pattern(z, z, z, z, z, z, z, z, z, z)), 'MATLAB:bond1:nOutput', ...
               'Max 2 outputs required.');
  expect_error(@() outer3_pattern(z, z, z, z, z, z, z, z, z, z, z), 'MATLAB:bond2:nInput', '12 inputs required.');
  expect_error(@() four(@() outer3_pattern(z, z, z, z, z, z, z, z, z, z, z)), 'MATLAB:bond2:nInput', ...
               '12 inputs required.');
  expect_error(@() four(@() outer3_pattern(z, z, z, z, z, z, z, z, z, z, z, z)), 'MATLAB:bond1:nOutput', ...
               'Max 3 outputs required.');
end

function three(call)
  [a, b, c] = call(); %#ok<ASGLU>
end

function four(call)
  [a, b, c, d] = call(); %#ok<ASGLU>
end

function out_of_memory()
  huge = int64(2)^61;
  % mark_r of bond2_colidx, after T is written
  expect_error(@() bond2_colidx(int64(1), int64(2), huge, int64(3), int64([1; 3]), int64([1 2; 2 1]), ...
                                int64([1; 2; 4]), int64([2; 2; 1]), int64([1; 2; 4]), int64([3; 1; 3]), ...
                                int64(3), int64(3), int64([1; 4])), 'MATLAB:OutOfMemory', 'Out of memory.');
  expect_error(@() outer2_pattern(int64(1), huge, int64(3), int64([1; 3]), int64([1 2; 2 2]), ...
                                  int64([1; 3; 5]), int64([1; 3; 2; 3]), int64(3), int64(4), int64([1; 5])), ...
               'MATLAB:OutOfMemory', 'Out of memory.');
  expect_error(@() outer3_pattern(int64(1), huge, int64(2), int64([1; 3]), int64([1 1 2; 2 1 1]), ...
                                  int64([1; 3; 4]), int64([1; 2; 2]), int64(3), int64(4), int64(3), ...
                                  int64([1; 5]), int64([1; 4])), 'MATLAB:OutOfMemory', 'Out of memory.');
end

function invalid_inputs()
  o2 = {int64(1), int64(2), int64(3), int64([1; 3]), int64([1 2; 2 2]), int64([1; 3; 5]), ...
        int64([1; 3; 2; 3]), int64(3), int64(4), int64([1; 5])};
  o3 = {int64(1), int64(2), int64(2), int64([1; 3]), int64([1 1 2; 2 1 1]), int64([1; 3; 4]), ...
        int64([1; 2; 2]), int64(3), int64(4), int64(3), int64([1; 5]), int64([1; 4])};
  cases = {
    'outer2_pattern', o2, 5, int64([1; 2]), 'input 5 (a_colidx): has 1 columns, needs at least 2 (j1 and j2).'
    'outer2_pattern', o2, 5, int64([3 2; 2 2]), 'input 5 (a_colidx): entry 1 holds 3, which is not within nj (1..2).'
    'outer2_pattern', o2, 7, int64([1; 4; 2; 3]), 'input 7 (b_colidx): entry 2 holds 4, which is not within nk (1..3).'
    'outer2_pattern', o2, 10, int64([1; 6]), ...
      'input 10 (t_rowptr): entry 2 holds 6, which is not a pointer into the pairs of T (1..5).'
    'outer2_pattern', o2, 9, int64(3), 'input 9 (nnz_t): T has more than 3 entries.'
    'outer2_pattern', o2, 8, 3, 'input 8 (nnz_r): must be an int64 or uint64 array, not a double array.'
    'outer2_pattern', o2, 4, int64(1), 'input 4 (a_rowptr): has 1 elements, needs at least 2 (nrows+1).'
    'outer3_pattern', o3, 5, int64([1 1; 2 1]), 'input 5 (a_colidx): has 2 columns, needs at least 3 (j1, j2 and j3).'
    'outer3_pattern', o3, 6, int64([1; 3; 9]), ...
      'input 6 (b_rowptr): row 2 spans entries 3..8, outside input 7 (b_colidx) of 3 entries.'
    'outer3_pattern', o3, 12, int64([1; 5]), ...
      'input 12 (t1_rowptr): entry 2 holds 5, which is not a pointer into the triples of T1 (1..4).'
    'outer3_pattern', o3, 9, int64(-1), 'input 9 (nnz_t2): -1 is not a size (a whole number from 0 to 2^60-1).'
    'outer3_pattern', o3, 8, int64(2), 'input 8 (nnz_r): R has more than 2 entries.'
  };
  for k = 1:size(cases, 1)
    args = cases{k, 2};
    args{cases{k, 3}} = cases{k, 4};
    f = str2func(cases{k, 1});
    expect_error(@() f(args{:}), ['MATLAB:' cases{k, 1} ':invalidInput'], cases{k, 5});
  end
end
