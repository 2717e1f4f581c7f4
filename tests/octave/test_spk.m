function tests = test_spk()
%TEST_SPK  The spk_* M-files: converters, the sparse product, Contents.m.
%   The spk_* functions come from the path (an installed package) or, when they are not
%   there, from mfiles/ of this source tree; spk_mtimes calls the compiled bond1_product of
%   the module folder under test.
  if exist('spk_setup', 'file') ~= 2
    here = fileparts(mfilename('fullpath'));
    addpath(fullfile(here, '..', '..', 'mfiles'));
  end
  tests = {
    'from_sparse worked example', @from_worked_example
    'from_sparse states sharing a pattern', @from_shared_pattern
    'from_sparse union pattern with explicit zeros', @from_union_pattern
    'from_sparse edge shapes and classes', @from_edge_shapes
    'to_sparse worked example and forms', @to_forms
    'to_sparse any order, repeats added, pattern', @to_order_repeats
    'round trips of random matrices', @round_trips
    'converter errors', @converter_errors
    'mtimes against the host product', @mtimes_host
    'mtimes with states against the host product', @mtimes_states
    'mtimes edge shapes', @mtimes_edges
    'mtimes errors', @mtimes_errors
    'mtimes is the host product bit for bit', @mtimes_exact
    'mtimes on threads', @mtimes_threads
    'mtimes: the class and values the host gives, every kind of operand', @mtimes_kinds
    'mtimes: a 1-by-1 operand is the host scalar product', @mtimes_scalar
    'mtimes: a cell on one side gives every state the other operand', @mtimes_one_cell
    'mtimes: results are stored at the size the host stores them', @mtimes_storage
    'mtimes: an output that cannot be had is its own error and keeps nothing', @mtimes_out_of_memory
    'mtimes: a product needs no room for every term', @mtimes_room
    'sortrows orders every row by its column tuples', @sortrows_rows
    'from_entries is sparse() for one index column', @from_entries_sparse
    'from_entries with tuples and states', @from_entries_tuples
    'Contents lists every function', @contents_complete
    'help spk is the Contents list, of the package version', @spk_list
    'threads: the count SPK_THREADS gives, set and reported', @threads_count
    'threads: refused counts', @threads_errors
    'threads: the same results on every count', @threads_identical
    'build names a missing compiler in one line', @build_no_compiler
  };
end

function from_worked_example()
  [rp, ci, v, sz] = spk_from_sparse(sparse([1 0 2; 0 0 3]));
  expect_equal(rp, int64([1; 3; 4]), 'rowptr');
  expect_equal(ci, int64([1; 3; 3]), 'colidx');
  expect_equal(v, [1 2 3], 'vals');
  expect_equal(sz, [2 3], 'size');
end

function from_shared_pattern()
  A = sparse([0 5 0; 7 0 8]);
  [rp, ci, v] = spk_from_sparse({A, 2 * A, -A});
  expect_equal(rp, int64([1; 2; 4]), 'rowptr');
  expect_equal(ci, int64([2; 1; 3]), 'colidx');
  expect_equal(v, [5 7 8; 10 14 16; -5 -7 -8], 'vals');
end

function from_union_pattern()
  A1 = sparse([1 0; 0 0; 0 2]);
  A2 = sparse([0 3; 0 0; 0 4]);
  [rp, ci, v] = spk_from_sparse({A1; A2});
  expect_equal(rp, int64([1; 3; 3; 4]), 'rowptr');
  expect_equal(ci, int64([1; 2; 2]), 'colidx');
  expect_equal(v, [1 0 2; 0 3 4], 'vals');
end

function from_edge_shapes()
  [rp, ci, v] = spk_from_sparse(sparse(0, 0));
  expect_equal(rp, int64(1), '0-by-0 rowptr');
  expect_equal(ci, int64(zeros(0, 1)), '0-by-0 colidx');
  expect_equal(v, zeros(1, 0), '0-by-0 vals');
  [rp, ci, v] = spk_from_sparse(sparse(3, 4));
  expect_equal(rp, int64(ones(4, 1)), 'all zero rowptr');
  expect_equal(ci, int64(zeros(0, 1)), 'all zero colidx');
  expect_equal(v, zeros(1, 0), 'all zero vals');
  [rp, ci, v] = spk_from_sparse({sparse(2, 1), sparse(2, 1)});
  expect_equal(rp, int64([1; 1; 1]), 'two empty states rowptr');
  expect_equal(v, zeros(2, 0), 'two empty states vals');
  % full and logical input
  [rp, ci, v] = spk_from_sparse([0 1; 1 1] > 0);
  expect_equal(rp, int64([1; 2; 4]), 'logical rowptr');
  expect_equal(ci, int64([2; 1; 2]), 'logical colidx');
  expect_equal(v, [1 1 1], 'logical vals');
  [~, ~, v] = spk_from_sparse(single([0 2.5]));
  expect_equal(v, 2.5, 'single vals');
end

function to_forms()
  A = spk_to_sparse(int64([1; 3; 4]), int64([1; 3; 3]), [1 2 3], [2 3]);
  expect_equal(A, sparse([1 0 2; 0 0 3]), 'size [R K]');
  A = spk_to_sparse(int64([1; 3; 4]), int64([1; 3; 3]), [1 2 3], 5);
  expect_equal(A, sparse([1 0 2 0 0; 0 0 3 0 0]), 'K alone');
  A = spk_to_sparse(uint64([1; 3; 4]), uint64([1; 3; 3]), [1 2 3]);
  expect_equal(A, sparse([1 0 2; 0 0 3]), 'K from colidx, uint64');
  C = spk_to_sparse(int64([1; 2; 3]), int64([2; 1]), [1 2; 10 20; 0 0], [2 2]);
  expect_equal(iscell(C), true, 'cell for S > 1');
  expect_equal(size(C), [1 3], 'cell shape');
  expect_equal(C{1}, sparse([0 1; 2 0]), 'state 1');
  expect_equal(C{2}, sparse([0 10; 20 0]), 'state 2');
  expect_equal(C{3}, sparse(2, 2), 'state 3, explicit zeros dropped');
  C = spk_to_sparse(int64([1; 1]), int64(zeros(0, 1)), zeros(2, 0), [1 4]);
  expect_equal(C, {sparse(1, 4), sparse(1, 4)}, 'no entries, two states');
  % a rowptr that does not start at 1, and an empty row whose end is below its start
  A = spk_to_sparse(int64([3; 4; 2; 4]), int64([9; 1; 2]), [0 8 7], [3 2]);
  expect_equal(A, sparse([1 3 3], [2 1 2], [7 8 7], 3, 2), 'rowptr(1) = 3');
end

function to_order_repeats()
  % columns in order of discovery, a column twice in one row: the terms are added
  A = spk_to_sparse(int64([1; 4; 5]), int64([3; 1; 3; 2]), [1 2 4 8], [2 3]);
  expect_equal(A, sparse([2 0 5; 0 8 0]), 'any order, repeats added');
  P = spk_to_sparse(int64([1; 3; 4]), int64([2; 1; 2]), [], [2 2]);
  expect_equal(P, sparse([1 1; 0 1]), 'pattern without vals');
  P = spk_to_sparse(int64([1; 3; 4]), int64([2; 1; 2]), zeros(0, 3), [2 2]);
  expect_equal(P, sparse([1 1; 0 1]), 'pattern from 0-by-nnz vals');
end

function round_trips()
  rand('seed', 7); %#ok<RAND>
  for t = 1:20
    r = floor(rand() * 9); k = floor(rand() * 9);
    S = 1 + floor(rand() * 3);
    X = cell(1, S);
    for s = 1:S
      X{s} = sprand(r, k, 0.3) .* round(10 * rand(r, k) - 5);
    end
    [rp, ci, v, sz] = spk_from_sparse(X);
    expect_equal(numel(rp), r + 1, 'rowptr length');
    expect_equal(size(v), [S, double(rp(end) - 1)], 'vals shape');
    for i = 1:r
      expect_equal(issorted(ci(rp(i):rp(i+1)-1)), true, 'columns ascending');
    end
    Y = spk_to_sparse(rp, ci, v, sz);
    if S == 1
      Y = {Y};
    end
    for s = 1:S
      expect_equal(Y{s}, X{s}, sprintf('round trip %d state %d', t, s));
    end
  end
end

function converter_errors()
  id = 'spk:from_sparse:invalidInput';
  expect_error(@() spk_from_sparse(sparse([1i 0])), id, 'state 1 is complex');
  expect_error(@() spk_from_sparse({sparse(2, 2), sparse(2, 3)}), id, 'state 2 is [2 3], state 1 is [2 2]');
  expect_error(@() spk_from_sparse({}), id, 'the cell array holds no states');
  expect_error(@() spk_from_sparse('ab'), id, 'state 1 is a char, not a numeric or logical matrix');
  id = 'spk:to_sparse:invalidInput';
  expect_error(@() spk_to_sparse(int64([1; 3]), int64([1; 4]), [1 1], [1 3]), id, ...
               'column index 4 is not a column (1..3)');
  expect_error(@() spk_to_sparse(int64([1; 4]), int64([1; 2]), [1 1], [1 3]), id, ...
               'the row pointers reach entries 1..3, outside the 2 entries given');
  expect_error(@() spk_to_sparse(int64([1; 2]), int64(1), 1, [2 3]), id, ...
               'size [2 3] does not fit a rowptr of 2 elements');
  % a pattern whose row starts at 0 lies outside colidx, there being no vals
  expect_error(@() spk_sortrows(int64([0; 2]), int64([3; 1; 2])), 'spk:sortrows:invalidInput', ...
               'input 1 (rowptr): row 1 spans entries 0..1, outside input 2 (colidx) of 3 entries.');
end

function check_product(A, B, what)
  C = spk_mtimes(A, B);
  if iscell(A)
    expect_equal(iscell(C), true, [what ': cell']);
    for s = 1:numel(A)
      expect_equal(C{s}, A{s} * B{s}, sprintf('%s: state %d', what, s));
    end
  else
    expect_equal(C, sparse(A * B), what);
  end
end

function mtimes_host()
  A = sparse([1 0 2 0; 0 0 0 3; 4 5 0 0]);
  B = sparse([0 1 0 0 1; 1 0 0 0 0; 0 1 1 0 0; 0 0 0 1 0]);
  check_product(A, B, 'worked example');
  rand('seed', 11); %#ok<RAND>
  for t = 1:20
    n = 1 + floor(rand() * 12); k = 1 + floor(rand() * 12); m = 1 + floor(rand() * 12);
    A = sprand(n, k, 0.3) .* round(8 * rand(n, k) - 4);
    B = sprand(k, m, 0.3) .* round(8 * rand(k, m) - 4);
    check_product(A, B, sprintf('random %d', t));
  end
end

function mtimes_states()
  rand('seed', 13); %#ok<RAND>
  for t = 1:10
    S = 1 + floor(rand() * 4);
    n = 1 + floor(rand() * 9); k = 1 + floor(rand() * 9); m = 1 + floor(rand() * 9);
    A = cell(1, S); B = cell(1, S);
    for s = 1:S  % each state its own pattern: the union is used, with explicit zeros
      A{s} = sprand(n, k, 0.4) .* round(8 * rand(n, k) - 4);
      B{s} = sprand(k, m, 0.4) .* round(8 * rand(k, m) - 4);
    end
    check_product(A, B, sprintf('states %d (S = %d)', t, S));
  end
  P = sparse([1 0; 1 1]);
  check_product({P, 2 * P, -P}, {P', P', 3 * P'}, 'shared pattern');
end

function mtimes_edges()
  check_product(sparse(3, 0), sparse(0, 2), 'inner dimension 0');
  check_product(sparse(0, 3), sparse(3, 2), 'no rows');
  check_product(sparse(2, 3), sparse(3, 0), 'no columns');
  check_product(sparse([1 1]), sparse([1; -1]), 'cancellation');
  check_product([1 2; 3 4], [0 1; 1 0], 'full input');
  check_product({sparse([1 2])}, {sparse([3; 4])}, 'one state in a cell');
end

function mtimes_errors()
  expect_error(@() spk_mtimes(sparse(2, 3), sparse(2, 3)), 'spk:mtimes:nonconformant', ...
               'A is 2-by-3 and B is 2-by-3: the columns of A must be the rows of B');
  expect_error(@() spk_mtimes({sparse(1), sparse(1)}, {sparse(1)}), 'spk:bond1_product:states', ...
               'A and B must have the same number of states.');
end

function mtimes_exact()
  % Cancellations, logical and mixed classes, full operands, NaN and Inf: isequal with the host.
  rand('seed', 17); %#ok<RAND>
  for t = 1:30
    n = 1 + floor(rand() * 30); k = 1 + floor(rand() * 30); m = 1 + floor(rand() * 30);
    A = sprand(n, k, 0.3); A(A ~= 0) = round(4 * A(A ~= 0)) - 2;  % values -2..2: terms cancel
    B = sprand(k, m, 0.3); B(B ~= 0) = round(4 * B(B ~= 0)) - 2;
    A = sparse(A); B = sparse(B);
    C = spk_mtimes(A, B);
    expect_equal(issparse(C), true, sprintf('random %d sparse', t));
    expect_equal(C, A * B, sprintf('random %d', t));
    expect_equal(nnz(C), nnz(A * B), sprintf('random %d: cancelled entries dropped', t));
    expect_equal(spk_mtimes(A ~= 0, B), (A ~= 0) * B, sprintf('random %d logical', t));
    expect_equal(spk_mtimes(A ~= 0, B ~= 0), (A ~= 0) * (B ~= 0), sprintf('random %d both logical', t));
    expect_equal(spk_mtimes(full(A), B), full(A) * B, sprintf('random %d full A', t));
    expect_equal(spk_mtimes(A, full(B)), A * full(B), sprintf('random %d full B', t));
  end
  expect_equal(nnz(spk_mtimes(sparse([1 1]), sparse([1; -1]))), 0, 'cancellation leaves no entry');
  A = sparse([1 Inf; 0 NaN]); B = sparse([0 1; 1 1]);
  expect_equal(isequaln(spk_mtimes(A, B), A * B), true, 'NaN and Inf');
  expect_equal(isequaln(spk_mtimes(A, [0 0; 0 2]), A * [0 0; 0 2]), true, 'Inf times a full zero');
  C = spk_mtimes({sparse([1 0]), sparse([0 Inf])}, {sparse([0; 1]), sparse([0; 0])});
  expect_equal(C{2}, sparse(1, 1), 'an Inf meets no stored zero of another state');
end

function mtimes_threads()
  rand('seed', 19); %#ok<RAND>
  A = sprand(3000, 3000, 0.003); B = sprand(3000, 3000, 0.003);
  old = getenv('SPK_THREADS');
  C1 = spk_mtimes(A, B);
  setenv('SPK_THREADS', '4');
  C4 = spk_mtimes(A, B);
  S4 = spk_mtimes({A, -A}, {B, 2 * B});
  setenv('SPK_THREADS', old);
  expect_equal(C4, C1, '4 threads');
  expect_equal(C1, A * B, 'host');
  expect_equal(S4{2}, (-A) * (2 * B), 'states on 4 threads');
end

% C is R as the host gives it: sparse or full alike, of R's size and (sparse) storage, its
% entries at R's places with R's values bit for bit (signed zeros too; a NaN matches any NaN).
function expect_same_product(C, R, what)
  expect_equal(issparse(C), issparse(R), [what ': sparse']);
  expect_equal(size(C), size(R), [what ': size']);
  expect_equal(class(C), 'double', [what ': class']);
  if issparse(R)
    expect_equal(nzmax(C), nzmax(R), [what ': nzmax']);
    expect_equal(find(C), find(R), [what ': pattern']);
    [~, ~, v] = find(C); [~, ~, w] = find(R);
  else
    v = C(:); w = full(R(:));  % a diagonal or permutation result as the full matrix it stands for
  end
  if ~isequaln(v, w) || ~isequal(signbit(v(~isnan(v))), signbit(w(~isnan(w))))
    error('test:mismatch', '%s: values %s, expected %s', what, mat2str(v', 17), mat2str(w', 17));
  end
end

% The value as a MEX module sees it: Octave's MEX layer makes the full array of a range, a
% diagonal or a permutation matrix; an Octave-native module reads them as what they stand for.
function x = as_passed(x)
  if isempty(regexp(which('spk_mtimes'), '\.oct$', 'once')) && ~issparse(x)
    x = full(x);
  end
end

function mtimes_kinds()
  S = sparse([1 0 -2; 0 3 0; 4 0 Inf]); F = [0 -1 2; NaN 0 1; 0 0 -3];
  ops = {'sparse', S; 'full', F; 'diagonal', diag([-3 2 5]); 'permutation', eye(3)(:, [2 3 1]);
         'range', 1:3; 'logical', sparse(logical([1 0 1; 0 1 0; 1 1 0])); 'diagonal 3x2', 2 * eye(3)(:, 1:2);
         'sparse 1x1', sparse(-2); 'full 1x1', -2; 'sparse 1x1 without entry', sparse(1, 1); 'logical 1x1', true;
         'sparse 0x3', sparse(0, 3); 'sparse 3x0', sparse(3, 0); 'full 0x0', zeros(0, 0); 'sparse 0x0', sparse(0, 0)};
  for i = 1:rows(ops)
    for j = 1:rows(ops)
      what = sprintf('%s * %s', ops{i, 1}, ops{j, 1});
      A = ops{i, 2}; B = ops{j, 2};
      try
        R = as_passed(A) * as_passed(B);
      catch
        expect_error(@() spk_mtimes(A, B), 'spk:mtimes:nonconformant', 'the columns of A must be the rows of B');
        continue;
      end
      expect_same_product(spk_mtimes(A, B), R, what);
    end
  end
end

function mtimes_scalar()
  % every entry x of the other operand becomes x*s, in its pattern; x*s that is exactly 0 is not
  % stored, and no element the other operand does not store is multiplied
  x = sparse([1 0 -2 1e-200]); X = [1 0 -2; Inf 0 NaN];
  cases = {x, 0; x, -0; x, NaN; x, Inf; x, -1; x, 1e-200; 0, x; NaN, x; Inf, x;
           x, sparse(0); x, sparse(1, 1); sparse(1, 1), x; sparse(NaN), x; x', sparse(Inf);
           sparse(0), sparse(NaN); sparse(NaN), sparse(1, 1); sparse(3), sparse(4); sparse(3), 4; 3, sparse(4);
           sparse(1, 1), NaN; NaN, sparse(1, 1); true, x; x, true; sparse(true), x; x ~= 0, 2;
           sparse(-1), X; X, sparse(-1); sparse(1, 1), X; X, sparse(NaN); -2, X; X, -0;
           sparse([1 2; 3 4]), sparse(2); sparse(2), sparse([1 2; 3 4]); sparse(2, 3), 5};
  for k = 1:rows(cases)
    A = cases{k, 1}; B = cases{k, 2};
    expect_same_product(spk_mtimes(A, B), A * B, sprintf('case %d: %s * %s', k, mat2str(full(A)), mat2str(full(B))));
  end
  C = spk_mtimes({x, 2 * x, x}, {NaN, sparse(2), -0});
  expect_same_product(C{1}, x * NaN, 'states: a full scalar');
  expect_same_product(C{2}, (2 * x) * sparse(2), 'states: a sparse scalar');
  expect_same_product(C{3}, x * -0, 'states: a zero');
end

function mtimes_one_cell()
  rand('seed', 29); %#ok<RAND>
  A1 = sprand(30, 20, 0.2); A2 = sprand(30, 20, 0.3); B = sprand(20, 25, 0.2); B2 = sprand(20, 25, 0.1);
  C = spk_mtimes({A1, A2}, B);
  expect_equal(size(C), [1 2], 'cell A: the cell');
  expect_same_product(C{1}, A1 * B, 'cell A: state 1');
  expect_same_product(C{2}, A2 * B, 'cell A: state 2');
  C = spk_mtimes(A1, {B, B2, full(B)});
  expect_same_product(C{1}, A1 * B, 'cell B: state 1');
  expect_same_product(C{2}, A1 * B2, 'cell B: state 2');
  expect_same_product(C{3}, A1 * full(B), 'cell B: state 3, full');
  C = spk_mtimes({A1, A2}, 2);
  expect_same_product(C{2}, A2 * 2, 'cell A times a scalar');
  C = spk_mtimes({A1}, B);
  expect_equal(iscell(C) && numel(C) == 1, true, 'a cell of one state');
  expect_same_product(C{1}, A1 * B, 'a cell of one state: its product');
  C = spk_mtimes({A1, 2 * A1, -A1}, B);  % one pattern: walked together
  expect_same_product(C{3}, (-A1) * B, 'states of one pattern');
end

function mtimes_storage()
  rand('seed', 31); %#ok<RAND>
  A = sprand(300, 300, 0.2);
  expect_same_product(spk_mtimes(A, A), A * A, 'sprand(300, 300, 0.2) squared');
  expect_equal(nzmax(spk_mtimes(A, A)), nnz(A * A), 'room of the entries alone');
  % entries that cancel: the host keeps the room of its pattern, unless more than a fifth of it
  % cancels
  P = sparse([1 1; 1 2]); Q = sparse([1 1; -1 1]);
  expect_same_product(spk_mtimes(P, Q), P * Q, 'a quarter cancelled');
  expect_same_product(spk_mtimes(sparse([1 1]), sparse([1; -1])), sparse(1, 1), 'all cancelled');
  old = getenv('SPK_THREADS');
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  for t = {'1', '4'}
    setenv('SPK_THREADS', t{1});
    for k = 1:20
      n = 1 + floor(rand() * 60); m = 1 + floor(rand() * 60);
      A = sprand(n, 40, rand() * 0.3); A(A ~= 0) = round(4 * A(A ~= 0)) - 2; A = sparse(A);
      B = sprand(40, m, rand() * 0.3); B(B ~= 0) = round(4 * B(B ~= 0)) - 2; B = sparse(B);
      what = sprintf('cancelling %d on %s threads', k, t{1});
      expect_same_product(spk_mtimes(A, B), A * B, what);
      C = spk_mtimes({A, -A, A}, {B, B, 2 * B});
      expect_same_product(C{3}, A * (2 * B), [what ', states of one pattern']);
      C = spk_mtimes({A, A(end:-1:1, :)}, B);
      expect_same_product(C{2}, A(end:-1:1, :) * B, [what ', states of two patterns']);
      expect_same_product(spk_mtimes(A, -1), A * -1, [what ', by a scalar']);
    end
  end
end

% Whether the suite runs with a sanitizer's runtime preloaded, which cannot start under a
% limit of virtual memory (it reserves terabytes for its shadow).
function yes = sanitized()
  yes = ~isempty(strfind(getenv('LD_PRELOAD'), 'san'));
end

% A child Octave under `ulimit -v` (kB) runs the statements and gives what they print; vm()
% there is its virtual size in kB.
function out = limited_child(kb, statements)
  script = [tempname() '.m'];
  fid = fopen(script, 'w');
  fprintf(fid, 'addpath(''%s'');\n', fileparts(which('spk_mtimes')));
  fprintf(fid, 'vm = @() sscanf(regexp(fileread(''/proc/self/status''), ''VmSize:\\s*(\\d+)'', ''tokens''){1}{1}, ''%%d'');\n');
  fprintf(fid, '%s\n', statements{:});
  fclose(fid);
  cleanup = onCleanup(@() delete(script));
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  [~, out] = system(sprintf('ulimit -v %d; %s --no-gui --norc --quiet --no-history %s 2>&1', kb, octave, script));
end

function mtimes_out_of_memory()
  % Under 3 GB: C of n-by-1 times 1-by-n sparse ones, n = 15000, needs 3.6 GB, its values
  % alone 1.8 GB; the full one of n = 25000, 5 GB. Each call fails with its own error, and the
  % child holds no more after it than before.
  if sanitized(), return; end
  out = limited_child(3e6, {
    'n = 15000; A = sparse(ones(n, 1)); B = sparse(ones(1, n)); v0 = vm();'
    'for call = {@() spk_mtimes(A, B), @() spk_mtimes({A, A}, B), @() spk_mtimes(ones(25000, 1), ones(1, 25000))}'
    '  try, C = call{1}(); disp(''no error''); catch err, printf(''id %s\n'', err.identifier); end'
    'end'
    'printf(''grew %d kB\n'', vm() - v0);'});
  ids = regexp(out, 'id (\S*)', 'tokens');
  if numel(ids) ~= 3 || ~all(cellfun(@(t) strcmp(t{1}, 'spk:mtimes:outOfMemory'), ids))
    error('test:mismatch', 'each call fails with spk:mtimes:outOfMemory: %s', out);
  end
  grew = sscanf(regexprep(out, '.*grew ', ''), '%d');
  % (the system's allocator, refused once, takes an arena of 64 MB of addresses: no memory)
  if isempty(grew) || grew > 100000
    error('test:mismatch', 'the failed calls keep memory: %s', out);
  end
end

function mtimes_room()
  % Under 2 GB: sprand(4000, 4000, 0.05) squared has 1.6e8 terms (2.6 GB as room) and 1.6e7
  % entries (0.26 GB), as the host's own product.
  if sanitized(), return; end
  out = limited_child(2e6, {
    'rand(''seed'', 37); A = sprand(4000, 4000, 0.05);'
    'try, C = spk_mtimes(A, A); R = A * A; printf(''same %d\n'', isequal(C, R) && nzmax(C) == nzmax(R)); catch err, printf(''id %s\n'', err.identifier); end'});
  if isempty(strfind(out, 'same 1'))
    error('test:mismatch', 'the product under 2 GB: %s', out);
  end
end

function sortrows_rows()
  rp = int64([1; 4; 4; 6]); ci = int64([3 1; 1 2; 1 1; 2 2; 1 9]); v = [1 2 3 4 5; 10 20 30 40 50];
  [rp2, ci2, v2] = spk_sortrows(rp, ci, v);
  expect_equal(rp2, rp, 'rowptr');
  expect_equal(ci2, int64([1 1; 1 2; 3 1; 1 9; 2 2]), 'colidx');
  expect_equal(v2, [3 2 1 5 4; 30 20 10 50 40], 'vals');
  % the pattern of a product, made by the pattern pair, sorted: the host's own order
  A = sprand(40, 30, 0.1); B = sprand(30, 50, 0.1);
  [rpA, ciA] = spk_from_sparse(A); [rpB, ciB] = spk_from_sparse(B);
  n = int64(40); m = int64(50);
  rpC = bond1_rowptr(n, m, rpA, ciA, rpB, ciB);
  ciC = bond1_colidx(n, m, rpA, ciA, rpB, ciB, rpC(end) - 1);
  [~, ciS] = spk_sortrows(rpC, ciC);
  [~, ciH] = spk_from_sparse(spones(A) * spones(B));
  expect_equal(ciS, ciH, 'sorted product pattern');
  % uint64 columns compare as the unsigned numbers they are, 2^63 and above included
  [~, ci] = spk_sortrows(uint64([1; 4]), [uint64(2)^63 + 5; 1; 7]);
  expect_equal(ci, [uint64(1); 7; uint64(2)^63 + 5], 'uint64 columns');
  [~, ci] = spk_sortrows(uint64([1; 4]), [uint64([7; 7; 1]), [uint64(2)^63; 3; 9]]);
  expect_equal(ci, [uint64([1; 7; 7]), [9; 3; uint64(2)^63]], 'uint64 tuples');
end

function from_entries_sparse()
  rand('seed', 23); %#ok<RAND>
  for t = 1:10
    E = floor(rand() * 60); R = 1 + floor(rand() * 8); K = 1 + floor(rand() * 8);
    i = 1 + floor(rand(E, 1) * R); j = 1 + floor(rand(E, 1) * K); x = round(4 * rand(E, 1)) - 2;
    [rp, ci, v] = spk_from_entries(i, j, x', R);
    expect_equal(spk_to_sparse(rp, ci, v, [R K]), sparse(i, j, x, R, K), sprintf('list %d', t));
  end
end

function from_entries_tuples()
  [rp, ci, v] = spk_from_entries([2 1 2 1], [1 5; 2 2; 1 5; 1 1], [1 2 3 4; 5 6 7 8], 3);
  expect_equal(rp, int64([1; 3; 4; 4]), 'rowptr');
  expect_equal(ci, int64([1 1; 2 2; 1 5]), 'tuples');
  expect_equal(v, [4 2 4; 8 6 12], 'sums');
  [rp, ci, v] = spk_from_entries(int64([1 1]), int64([3 3]), [], 1);
  expect_equal(rp, int64([1; 2]), 'pattern rowptr');
  expect_equal(ci, int64(3), 'pattern colidx');
  expect_equal(v, zeros(0, 1), 'pattern vals');
end

function contents_complete()
  here = fileparts(mfilename('fullpath'));
  def = fullfile(here, '..', '..', 'gateway', 'plugins.def');
  text = fileread(fullfile(fileparts(which('spk_setup')), 'Contents.m'));
  listed = regexp(text, '(?m)^%   ([a-z0-9_]+) +- ', 'tokens');
  listed = sort(cellfun(@(t) t{1}, listed, 'UniformOutput', false));
  expected = {'bond1_product', 'spk_build', 'spk_from_sparse', 'spk_mtimes', 'spk_setup', ...
              'spk_to_sparse', 'spk_threads', 'spk'};
  if exist(def, 'file')
    tok = regexp(fileread(def), '(?m)^GW_PLUGIN\(([a-z0-9_]+)\)', 'tokens');
    expected = [expected, cellfun(@(t) t{1}, tok, 'UniformOutput', false)];
  end
  expected = sort(unique(expected));
  missing = setdiff(expected, listed);
  if ~isempty(missing)
    error('test:mismatch', 'Contents.m does not list %s', strjoin(missing, ', '));
  end
  for k = 1:numel(listed)
    if ~any(exist(listed{k}) == [2 3])  %#ok<EXIST>
      error('test:mismatch', 'Contents.m lists %s, which is not on the path', listed{k});
    end
  end
end

function spk_list()
  here = fileparts(which('spk_setup'));
  contents = fileread(fullfile(here, 'Contents.m'));
  listed = regexp(contents, '(?m)^%   ([a-z0-9_]+) +- ', 'tokens');
  shown = regexp(evalc('help spk'), '(?m)^ *([a-z0-9_]+) +- ', 'tokens');
  expect_equal(sort(cellfun(@(t) t{1}, shown, 'UniformOutput', false)), ...
               sort(cellfun(@(t) t{1}, listed, 'UniformOutput', false)), 'help spk');
  % the version both lists give is the package's (DESCRIPTION in the source tree)
  description = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'DESCRIPTION');
  if exist(description, 'file')
    version = regexp(fileread(description), '(?m)^Version: *(\S+)', 'tokens', 'once');
    for text = {contents, fileread(which('spk'))}
      if isempty(strfind(text{1}, ['version ' version{1}]))
        error('test:mismatch', 'the list does not name version %s', version{1});
      end
    end
  end
end

function threads_count()
  old = getenv('SPK_THREADS');
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  % as the kernels read the variable: decimal digits alone, from 1 to 256, else 1
  cases = {'', 1; '1', 1; '8', 8; '256', 256; '0012', 12; ' 3', 1; sprintf('\t7'), 1; '+5', 1;
           '0', 1; '257', 1; '-2', 1; '3 ', 1; sprintf('4\n'), 1; '4.0', 1; '1e2', 1; '0x10', 1;
           'eight', 1; '18446744073709551617', 1};
  for k = 1:size(cases, 1)
    setenv('SPK_THREADS', cases{k, 1});
    expect_equal(spk_threads(), cases{k, 2}, sprintf('SPK_THREADS="%s"', cases{k, 1}));
  end
  setenv('SPK_THREADS', '6');
  expect_equal(spk_threads(2), 6, 'the count before');
  expect_equal(getenv('SPK_THREADS'), '2', 'the variable set');
  expect_equal(spk_threads(uint16(256)), 2, 'an integer count');
  [n, cores] = spk_threads();
  expect_equal(n, 256, 'the count set');
  expect_equal(cores, nproc(), 'the cores');
end

function threads_errors()
  old = getenv('SPK_THREADS');
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  setenv('SPK_THREADS', '3');
  bad = {0, 257, -1, 1.5, NaN, Inf, 2i, [1 2], [], '4', true, {4}};
  for k = 1:numel(bad)
    expect_error(@() spk_threads(bad{k}), 'spk:threads:invalidInput', ...
                 'N must be a real whole number from 1 to 256');
    expect_equal(getenv('SPK_THREADS'), '3', 'the variable after a refused count');
  end
end

function threads_identical()
  old = getenv('SPK_THREADS');
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  rand('seed', 23); %#ok<RAND>
  A = sprand(2000, 1500, 0.004); B = sprand(1500, 2500, 0.004);
  [rpA, ciA, vA] = spk_from_sparse(A); [rpB, ciB, vB] = spk_from_sparse(B);
  n = int64(2000); m = int64(2500);
  spk_threads(1);
  C1 = spk_mtimes(A, B);
  [rp1, ci1, v1] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB);
  for t = [2 5 16]
    spk_threads(t);
    expect_equal(spk_mtimes(A, B), C1, sprintf('spk_mtimes on %d threads', t));
    [rp, ci, v] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB);
    expect_equal({rp, ci, v}, {rp1, ci1, v1}, sprintf('bond1_product on %d threads', t));
  end
end

function build_no_compiler()
  root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
  old = getenv('CXX');
  cleanup = onCleanup(@() setenv('CXX', old));
  setenv('CXX', 'no-such-compiler++');  % mkoctfile takes its compiler from CXX
  expect_error(@() spk_build(tempname(), 'source', root), 'spk:build:noCompiler', ...
               'spk_build: no C++ compiler (mkoctfile uses "no-such-compiler++"): install g++ (apt-get install g++)');
end
