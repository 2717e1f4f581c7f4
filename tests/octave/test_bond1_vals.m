function tests = test_bond1_vals()
%TEST_BOND1_VALS  bond1_vals and bond1_vals_colidx in the host.
  tests = {
    'worked example', @worked_example
    'a column reached by three terms', @three_terms
    'edge shapes', @edge_shapes
    'random products against the reference', @random_products
    'several state blocks equal one block', @blocks_equal_one
    'state blocks are added in block order', @block_order
    'sum flag is exactly 1', @sum_flag
    'negative zero', @negative_zero
    'no output requested, both outputs made', @outputs_made
    'nterms truncated, tails stay 0', @nterms_truncated
    'column class and 64-bit values', @column_class
    'unused inputs of any class', @unused_inputs
    'states rule after the outputs were made', @states_rule
    'out of memory', @out_of_memory
  };
end

function [n, rpA, ciA, vA, rpB, ciB] = example()
  % A's row 1: entries 1, 2 selecting B's rows 1, 2; row 2: entry 3 selecting row 1.
  % B's row 1 holds columns 3, 1; row 2 column 3. Two states.
  n = int64(2);
  rpA = int64([1; 3; 4]); ciA = int64([1; 2; 1]); vA = [1 2 3; 10 20 30];
  rpB = int64([1; 3; 4]); ciB = int64([3; 1; 3]);
end

function v = vals(n, rpA, ciA, vA, rpB, nterms, block, sum_states)
  v = bond1_vals(n, [], rpA, ciA, vA, rpB, [], [], [], zeros(nterms, 0), int64(block), sum_states);
end

function [v, c] = vals_colidx(n, rpA, ciA, vA, rpB, ciB, nterms, block, sum_states)
  [v, c] = bond1_vals_colidx(n, [], rpA, ciA, vA, rpB, ciB, [], [], nterms, int64(block), sum_states);
end

function worked_example()
  [n, rpA, ciA, vA, rpB, ciB] = example();
  expect_equal(vals(n, rpA, ciA, vA, rpB, 5, 4, 0), [1 1 2 3 3; 10 10 20 30 30], 'bond1_vals');
  expect_equal(vals(n, rpA, ciA, vA, rpB, 5, 4, 1), [11 11 22 33 33], 'bond1_vals summed');
  [v, c] = vals_colidx(n, rpA, ciA, vA, rpB, ciB, 5, 4, 0);
  expect_equal(v, [1 1 2 3 3; 10 10 20 30 30], 'term_vals');
  expect_equal(c, int64([3; 1; 3; 3; 1]), 'term_colidx');
  [v, c] = vals_colidx(n, rpA, ciA, vA, rpB, ciB, 5, 1, 1);
  expect_equal(v, [11 11 22 33 33], 'term_vals summed');
  expect_equal(c, int64([3; 1; 3; 3; 1]), 'term_colidx summed');
end

function three_terms()
  % One row of A reaching column 2 of C through three terms: listed three times.
  [v, c] = vals_colidx(int64(1), int64([1; 4]), int64([1; 2; 1]), [4 5 6], int64([1; 2; 4]), ...
                       int64([2; 5; 2]), 4, 1, 0);
  expect_equal(c, int64([2; 5; 2; 2]), 'term_colidx');
  expect_equal(v, [4 5 5 6], 'term_vals');
end

function edge_shapes()
  [~, ~, ~, ~, rpB, ciB] = example();
  % n = 0, every row empty, entries selecting only empty rows of B: no terms, all 0
  expect_equal(vals(int64(0), int64(1), int64(zeros(0, 1)), zeros(2, 0), rpB, 2, 1, 0), zeros(2, 2), 'n = 0');
  [v, c] = vals_colidx(int64(3), int64([1; 1; 1; 1]), int64(zeros(0, 1)), zeros(1, 0), rpB, ciB, 2, 1, 0);
  expect_equal(v, [0 0], 'empty rows'); expect_equal(c, int64([0; 0]), 'empty rows, columns');
  expect_equal(vals(int64(1), int64([1; 3]), int64([1; 1]), [1 2], int64([1; 1]), 1, 1, 0), 0, ...
               'empty rows of B');
  % a rowptr of A that does not start at 1 and is longer than n+1; a row whose end is below its start
  [v, c] = vals_colidx(int64(2), int64([2; 3; 2; 9]), int64([7; 1]), [0 5], rpB, ciB, 3, 1, 0);
  expect_equal(v, [5 5 0], 'rowptr(1) = 2'); expect_equal(c, int64([3; 1; 0]), 'rowptr(1) = 2, columns');
  % B's row pointers not starting at 1
  [v, c] = vals_colidx(int64(1), int64([1; 2]), int64(2), 7, int64([9; 3; 5]), int64([0; 0; 6; 8]), 2, 1, 0);
  expect_equal(v, [7 7], 'rowptr of B from 9'); expect_equal(c, int64([6; 8]), 'rowptr of B from 9, columns');
end

function random_products()
  rand('seed', 11); %#ok<RAND>
  for trial = 1:25
    n = randi([0 15]); rowsB = randi(10); S = randi(9);
    [rpA, ciA] = random_csr(n, rowsB, 3);
    [rpB, ciB] = random_csr(rowsB, 20, 3);
    nterms = sum(double(rpB(double(ciA) + 1) - rpB(double(ciA)))) + mod(trial, 2);
    vA = randi([-20 20], S, numel(ciA));   % whole numbers: sums exact in any order
    for sum_states = [0 1]
      block = randi(S + 1);
      [tv, tc] = vals_ref(rpA, ciA, vA, rpB, ciB, nterms, block, sum_states);
      expect_equal(vals(int64(n), rpA, ciA, vA, rpB, nterms, block, sum_states), tv, ...
                   sprintf('bond1_vals, trial %d', trial));
      [v, c] = vals_colidx(int64(n), rpA, ciA, vA, rpB, ciB, nterms, block, sum_states);
      expect_equal(v, tv, sprintf('term_vals, trial %d', trial));
      expect_equal(c, tc, sprintf('term_colidx, trial %d', trial));
    end
  end
end

function blocks_equal_one()
  rand('seed', 12); randn('seed', 12); %#ok<RAND>
  for trial = 1:10
    n = randi(12); rowsB = randi(8); S = randi([2 17]);
    [rpA, ciA] = random_csr(n, rowsB, 3);
    [rpB, ciB] = random_csr(rowsB, 20, 3);
    nterms = sum(double(rpB(double(ciA) + 1) - rpB(double(ciA))));
    vA = randn(S, numel(ciA)) .* 2 .^ randi([-30 30], S, numel(ciA));
    [one, c1] = vals_colidx(int64(n), rpA, ciA, vA, rpB, ciB, nterms, S, 0);
    for block = [1 3 4 S-1 S+2]
      [v, c] = vals_colidx(int64(n), rpA, ciA, vA, rpB, ciB, nterms, block, 0);
      expect_equal(v, one, sprintf('term_vals, block %d, trial %d', block, trial));
      expect_equal(c, c1, sprintf('term_colidx, block %d, trial %d', block, trial));
      expect_equal(vals(int64(n), rpA, ciA, vA, rpB, nterms, block, 0), one, ...
                   sprintf('bond1_vals, block %d, trial %d', block, trial));
    end
    % the copies are A's columns, and block 1 sums strictly left to right
    [tv, ~] = vals_ref(rpA, ciA, vA, rpB, ciB, nterms, 1, 0);
    expect_equal(one, tv, sprintf('copies, trial %d', trial));
    [tv, ~] = vals_ref(rpA, ciA, vA, rpB, ciB, nterms, 1, 1);
    expect_equal(vals(int64(n), rpA, ciA, vA, rpB, nterms, 1, 1), tv, sprintf('strict sum, trial %d', trial));
  end
end

function block_order()
  % Ten states in blocks of 4 are states 1-4, 5-8 and 9-10, each block's sum added into the cell
  % in turn: after 2^53, a 1 added on its own is lost, a block summing to 2 is not.
  x = [2^53; 0; 0; 0; 0; 0; 0; 0; 1; 1];
  one = @(block) vals(int64(1), int64([1; 2]), int64(1), x, int64([1; 2]), 1, block, 1);
  expect_equal(one(1), 2^53, 'block 1');
  expect_equal(one(4), 2^53 + 2, 'block 4');
  expect_equal(one(9), 2^53, 'block 9');
end

function sum_flag()
  [n, rpA, ciA, vA, rpB, ciB] = example();
  flags = {1, 1, int32(1), 1, uint8(1), 1, 2, 2, 0.5, 2, NaN, 2, 0, 2, 1 + eps, 2, single(1), 1, true, 1, false, 2};
  for k = 1:2:numel(flags)
    expect_equal(size(vals(n, rpA, ciA, vA, rpB, 5, 1, flags{k}), 1), flags{k+1}, ...
                 sprintf('rows for %s %g', class(flags{k}), double(flags{k})));
    expect_equal(size(vals_colidx(n, rpA, ciA, vA, rpB, ciB, 5, 1, flags{k}), 1), flags{k+1}, ...
                 sprintf('rows with columns for %s %g', class(flags{k}), double(flags{k})));
  end
end

function negative_zero()
  rpA = int64([1; 3]); ciA = int64([1; 1]); rpB = int64([1; 2]); ciB = int64(4);
  for sum_states = [0 1]
    v = vals(int64(1), rpA, ciA, [-0 -2.5], rpB, 2, 1, sum_states);
    expect_equal(v, [0 -2.5], 'one state');
    if 1 / v(1) < 0, error('test:mismatch', 'one state: -0 kept its sign (sum %d)', sum_states); end
    v = vals_colidx(int64(1), rpA, ciA, [-0 -2.5], rpB, ciB, 2, 1, sum_states);
    if 1 / v(1) < 0, error('test:mismatch', 'one state with columns: -0 kept its sign'); end
  end
  v = vals(int64(1), rpA, ciA, [-0 1; 0 -0], rpB, 2, 1, 0);   % two states copied keep their signs
  if ~(1 / v(1, 1) < 0 && 1 / v(2, 1) > 0 && 1 / v(2, 2) < 0)
    error('test:mismatch', 'two states: the sign bits changed');
  end
end

function outputs_made()
  [n, rpA, ciA, vA, rpB, ciB] = example();
  bond1_vals(n, [], rpA, ciA, vA, rpB, [], [], [], zeros(5, 0), int64(4), 0);
  expect_equal(ans, [1 1 2 3 3; 10 10 20 30 30], 'ans of bond1_vals'); %#ok<NOANS>
  bond1_vals_colidx(n, [], rpA, ciA, vA, rpB, ciB, [], [], 5, int64(4), 0);
  expect_equal(ans, [1 1 2 3 3; 10 10 20 30 30], 'ans of bond1_vals_colidx'); %#ok<NOANS>
  v = bond1_vals_colidx(n, [], rpA, ciA, vA, rpB, ciB, [], [], 5, int64(4), 0);
  expect_equal(v, [1 1 2 3 3; 10 10 20 30 30], 'one output of bond1_vals_colidx');
end

function nterms_truncated()
  [n, rpA, ciA, vA, rpB, ciB] = example();
  [v, c] = vals_colidx(n, rpA, ciA, vA, rpB, ciB, 5.9, 2, 0);
  expect_equal(size(v), [2 5], '5.9 columns'); expect_equal(c, int64([3; 1; 3; 3; 1]), '5.9 elements');
  [v, c] = vals_colidx(n, rpA, ciA, vA, rpB, ciB, int32(7), 2, 1);
  expect_equal(v, [11 11 22 33 33 0 0], 'tail of term_vals'); expect_equal(c, int64([3; 1; 3; 3; 1; 0; 0]), 'tail');
  expect_equal(vals(n, rpA, ciA, vA, rpB, 6, 2, 0), [1 1 2 3 3 0; 10 10 20 30 30 0], 'tail of bond1_vals');
end

function column_class()
  big = int64(2)^53 + 1;
  % the 64 bits of colidx of B are copied unchanged into the class of colidx of A
  [~, c] = vals_colidx(int64(1), int64([1; 2]), uint64(1), 7, int64([1; 3]), [big; -5], 2, 1, 0);
  expect_equal(c, typecast([big; int64(-5)], 'uint64'), 'uint64 colidx of A');
  [~, c] = vals_colidx(int64(1), int64([1; 2]), int64(1), 7, int64([1; 3]), uint64([big; 5]), 2, 1, 0);
  expect_equal(c, int64([big; 5]), 'int64 colidx of A, uint64 colidx of B');
end

function unused_inputs()
  [n, rpA, ciA, vA, rpB, ciB] = example();
  want = [1 1 2 3 3; 10 10 20 30 30];
  expect_equal(bond1_vals(n, 'm', rpA, ciA, vA, rpB, {1}, struct('a', 1), @sin, cell(5, 2), int64(4), 0), ...
               want, 'bond1_vals');
  expect_equal(bond1_vals(n, int64(3), rpA, ciA, vA, rpB, ciB, sparse(1), 1i, int8(ones(5, 3)), uint64(40), 0), ...
               want, 'bond1_vals, other classes');
  expect_equal(bond1_vals_colidx(n, {}, rpA, ciA, vA, rpB, ciB, 'x', true, 5, int64(4), 0), want, ...
               'bond1_vals_colidx');
end

function states_rule()
  [n, rpA, ciA, ~, rpB, ciB] = example();
  none = zeros(0, 3);
  text = 'A.vals and B.vals must have the same number of rows.';
  for sum_states = [0 1]
    expect_error(@() vals(n, rpA, ciA, none, rpB, 5, 1, sum_states), 'MATLAB:states', text);
    expect_error(@() vals_colidx(n, rpA, ciA, none, rpB, ciB, 5, 1, sum_states), 'MATLAB:states', text);
  end
  % after the readers' checks, before the kernel's own
  expect_error(@() vals_colidx(n, rpA, ciA, none, rpB, ciB, 5, 0, 0), 'MATLAB:states', text);
  expect_error(@() vals_colidx(n, rpA, ciA, none, rpB, ciB, 1, 1, 0), 'MATLAB:states', text);
  expect_error(@() bond1_vals_colidx(n, [], rpA, ciA, none, rpB, ciB, [], [], 5, 4, 0), ...
               'MATLAB:bond1_vals_colidx:invalidInput', ...
               'input 11 (block): must be an int64 or uint64 array, not a double array.');
  % after the outputs were made: an output too large to make fails first, in the host
  for call = {@() vals_colidx(n, rpA, ciA, none, rpB, ciB, 2^59, 1, 0), ...
              @() bond1_vals(n, [], rpA, ciA, none, rpB, [], [], [], zeros(2^59, 0), int64(1), 0)}
    try
      call{1}();
      error('test:mismatch', 'no error raised for an output too large to make');
    catch err
      if strcmp(err.identifier, 'MATLAB:states') || strcmp(err.identifier, 'test:mismatch')
        error('test:mismatch', 'the states rule came before the outputs were made: %s', err.message);
      end
    end
  end
end

function out_of_memory()
  % 2^61 states without entries: blocks of one state need 2^61+1 slots, 2^64+8 bytes.
  many = zeros(2^61, 0);
  for sum_states = [0 1]
    expect_error(@() vals(int64(0), int64(1), int64(zeros(0, 1)), many, int64([1; 1]), 0, 1, sum_states), ...
                 'MATLAB:compress:OutofMemory', 'Out of memory.');
    expect_error(@() vals_colidx(int64(0), int64(1), int64(zeros(0, 1)), many, int64([1; 1]), ...
                                 int64(zeros(0, 1)), 0, 1, sum_states), 'MATLAB:compress:OutofMemory', ...
                 'Out of memory.');
  end
end
