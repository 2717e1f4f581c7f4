function tests = test_rows()
%TEST_ROWS  pickslice, reindex, lscale, rscale and spanlabel in the host.
  tests = {
    'pickslice edge cases', @pickslice_edges
    'reindex edge cases', @reindex_edges
    'random gathers against the reference', @random_gathers
    'fewer outputs than created', @fewer_outputs
    'scaling shapes', @scaling_shapes
    'scaling follows a single multiplication', @scaling_specials
    'spanlabel grids', @spanlabel_grids
  };
end

function [rp, ci, v] = small()
  % Three rows: [11 12] with 2 index columns and 2 states, an empty row, [13].
  rp = int64([1; 3; 3; 4]); ci = int64([11 21; 12 22; 13 23]); v = [11 21 31; 12 22 32];
end

function [rpo, cio, vo] = rows_gather(rp, ci, v, list)
%ROWS_GATHER  The gather by the definition, into outputs of the inputs' shapes.
  rpo = zeros(size(rp), class(rp)); cio = zeros(size(ci), class(ci)); vo = zeros(size(v));
  rpo(1) = 1; t = 1;
  for j = 1:numel(list)
    r = double(list(j)); s = double(rp(r)); e = double(rp(r+1)) - 1;
    len = max(e - s + 1, 0);
    cio(t:t+len-1, :) = ci(s:s+len-1, :);
    vo(:, t:t+len-1) = v(:, s:s+len-1);
    t = t + len; rpo(j+1) = t;
  end
end

function pickslice_edges()
  [rp, ci, v] = small();
  lists = {int64(zeros(0, 1)), int64([1; 2; 3]), int64([3 2 1]), int64([3; 2; 3]), int64(3), ...
           int64([3 1])};
  for k = 1:numel(lists)
    [a, b, c] = pickslice(rp, ci, v, [], lists{k});
    [ea, eb, ec] = rows_gather(rp, ci, v, lists{k});
    what = sprintf('list %d', k);
    expect_equal(a, ea, [what ' rowptr']); expect_equal(b, eb, [what ' colidx']);
    expect_equal(c, ec, [what ' vals']);
  end
  % the identity gives the inputs back; the fourth input is not read
  [a, b, c] = pickslice(rp, ci, v, {'anything'}, int64(1:3));
  expect_equal(a, rp, 'identity rowptr'); expect_equal(b, ci, 'identity colidx');
  expect_equal(c, v, 'identity vals');
  % no states: pointers and indices still come
  [a, b, c] = pickslice(rp, ci, zeros(0, 3), 'x', int64([3 1]));
  expect_equal(a, int64([1; 2; 4; 0]), 'S = 0 rowptr'); expect_equal(b, int64([13 23; 11 21; 12 22]), ...
               'S = 0 colidx');
  expect_equal(c, zeros(0, 3), 'S = 0 vals');
  % the empty list: 1 and zeros
  [a, b, c] = pickslice(rp, ci, v, [], int64([]));
  expect_equal(a, int64([1; 0; 0; 0]), 'n = 0 rowptr'); expect_equal(b, int64(zeros(3, 2)), 'n = 0 colidx');
  expect_equal(c, zeros(2, 3), 'n = 0 vals');
end

function reindex_edges()
  [rp, ci, v] = small();
  [a, b, c] = reindex(rp, ci, v, int64(3), int64([3 2 1]));
  expect_equal(a, int64([1; 2; 2; 4]), 'reversed rowptr');
  expect_equal(b, int64([13 23; 11 21; 12 22]), 'reversed colidx');
  expect_equal(c, [31 11 21; 32 12 22], 'reversed vals');
  [a, b, c] = reindex(rp, ci, v, int64(3), int64([1; 2; 3]));
  expect_equal(a, rp, 'identity rowptr'); expect_equal(b, ci, 'identity colidx');
  expect_equal(c, v, 'identity vals');
  % one state and three states: the same pattern, each state's values in the same places
  v3 = [1 2 3; 4 5 6; 7 8 9];
  [a1, b1, c1] = reindex(rp, ci, v3(2, :), int64(3), int64([3 1 2]));
  [a3, b3, c3] = reindex(rp, ci, v3, int64(3), int64([3 1 2]));
  expect_equal(a1, a3, 'S = 1 vs 3 rowptr'); expect_equal(b1, b3, 'S = 1 vs 3 colidx');
  expect_equal(c1, c3(2, :), 'S = 1 vs 3 vals');
  % only the first nrows of the order are read
  [a, b, c] = reindex(rp, ci, v, int64(1), int64([3 99 -4]));
  [ea, eb, ec] = rows_gather(rp, ci, v, 3);
  expect_equal(a, ea, 'nrows 1 rowptr'); expect_equal(b, eb, 'nrows 1 colidx'); expect_equal(c, ec, 'nrows 1 vals');
  [a, b, c] = reindex(rp, ci, v, int64(0), int64(7));
  expect_equal(a, int64([1; 0; 0; 0]), 'nrows 0'); expect_equal(b, int64(zeros(3, 2)), 'nrows 0 colidx');
  expect_equal(c, zeros(2, 3), 'nrows 0 vals');
  expect_equal(reindex(rp, ci, v, -int64(2), int64([])), int64([1; 0; 0; 0]), 'nrows negative');
  expect_equal(reindex(uint64(rp), ci, v, uint64(2), uint64([2 1])), uint64([1; 1; 3; 0]), 'uint64');
end

function random_gathers()
  rand('seed', 11); %#ok<RAND>
  for trial = 1:30
    R = randi(20); k = randi(3); S = randi([0 3]);
    counts = randi([0 4], R, 1);
    rp = int64(cumsum([1; counts])); nnz = sum(counts);
    ci = int64(randi(100, nnz, k)); v = rand(S, nnz);
    order = int64(randperm(R));
    [a, b, c] = reindex(rp, ci, v, int64(R), order);
    [ea, eb, ec] = rows_gather(rp, ci, v, order);
    what = sprintf('reindex trial %d', trial);
    expect_equal(a, ea, what); expect_equal(b, eb, what); expect_equal(c, ec, what);
    pick = order(1:floor(R / 2));
    [a, b, c] = pickslice(rp, ci, v, [], pick);
    [ea, eb, ec] = rows_gather(rp, ci, v, pick);
    what = sprintf('pickslice trial %d', trial);
    expect_equal(a, ea, what); expect_equal(b, eb, what); expect_equal(c, ec, what);
    % the caller's way of taking the result: the leading part, against plain indexing
    T = double(a(numel(pick) + 1)) - 1;
    starts = double(rp(pick(:))); lens = double(rp(pick(:) + 1)) - starts;
    idx = cell2mat(arrayfun(@(s, l) (s:s+l-1)', starts, lens, 'UniformOutput', false));
    if isempty(idx), idx = zeros(0, 1); end
    expect_equal(b(1:T, :), ci(idx, :), [what ' colidx by indexing']);
  end
end

function fewer_outputs()
  [rp, ci, v] = small();
  pickslice(rp, ci, v, [], int64(3));
  expect_equal(ans, int64([1; 2; 0; 0]), 'ans of pickslice'); %#ok<NOANS>
  [a, b] = reindex(rp, ci, v, int64(1), int64(3));
  expect_equal(a, int64([1; 2; 0; 0]), 'two of three, rowptr');
  expect_equal(b, int64([13 23; 0 0; 0 0]), 'two of three, colidx');
  lscale([1 2], 3);
  expect_equal(ans, [3 6], 'ans of lscale'); %#ok<NOANS>
  spanlabel(int64([1 3]), 2);
  expect_equal(ans, int64([1; 1]), 'ans of spanlabel'); %#ok<NOANS>
end

function scaling_shapes()
  A = [1 2; 3 4; 5 6];
  expect_equal(lscale(A, [1; 10; 100]), A .* [1; 10; 100], 'lscale by a column');
  expect_equal(lscale(A, [1 10 100]), A .* [1; 10; 100], 'lscale by a row');
  expect_equal(rscale(A, [2; -1]), A .* [2 -1], 'rscale by a column');
  expect_equal(rscale(A, [2 -1]), A .* [2 -1], 'rscale by a row');
  expect_equal(lscale([1 2 3 4], 3), [3 6 9 12], 'lscale 1 x 4 by one value');
  expect_equal(rscale([1; 2; 3; 4], 3), [3; 6; 9; 12], 'rscale 4 x 1 by one value');
  expect_equal(rscale(zeros(3, 0), []), zeros(3, 0), 'empty A, empty v');
  expect_equal(lscale(zeros(0, 3), zeros(0, 1)), zeros(0, 3), 'empty A, 0 x 1 v');
  inc = 'incompatible dimensions.'; nav = 'second argument is not a vector.';
  cases = {
    @() lscale(A, [2; -1]), inc
    @() lscale(A, ones(2, 3)), nav
    @() rscale([], ones(2, 3)), nav
    @() lscale([1 2 3 4], [1 2 3 4]), inc
    @() lscale(zeros(0, 3), [1 2]), inc
    @() lscale(A, 2), inc
    @() lscale(zeros(3, 0), 2), inc
    @() rscale(A, []), inc
    @() rscale(A, zeros(0, 2)), inc
  };
  for k = 1:size(cases, 1)
    expect_error(cases{k, 1}, 'MATLAB:rscale', cases{k, 2});
  end
end

function scaling_specials()
  A = [1.5 0; -0 -2; Inf NaN];
  v = [-1; Inf; 0];
  C = lscale(A, v);
  E = A .* v;
  expect_equal(isnan(C), isnan(E), 'NaN places');
  ok = ~isnan(E);
  expect_equal(C(ok), E(ok), 'values');
  expect_equal(signbit(C(ok)), signbit(E(ok)), 'signs of zeros');
  w = [-0 3];
  C = rscale(A, w); E = A .* w;
  expect_equal(isnan(C), isnan(E), 'rscale NaN places');
  ok = ~isnan(E);
  expect_equal(C(ok), E(ok), 'rscale values');
  expect_equal(signbit(C(ok)), signbit(E(ok)), 'rscale signs of zeros');
end

function spanlabel_grids()
  expect_equal(spanlabel(int64([1 3 3 6]), 5), int64([1; 1; 3; 3; 3]), 'one row');
  expect_equal(spanlabel(int64([1; 3; 3; 6]), 5), int64(zeros(5, 1)), 'a column');
  expect_equal(spanlabel(int64([1 3 5; 5 6 8]), 7), int64([1; 1; 2; 2; 1; 2; 2]), 'two rows');
  expect_equal(spanlabel(int64([1 3 3 6]), 7), int64([1; 1; 3; 3; 3; 0; 0]), 'L past the end');
  expect_equal(spanlabel(int64([1 3 3 6]), 5.9), int64([1; 1; 3; 3; 3]), 'L = 5.9');
  expect_equal(spanlabel(int64(zeros(0, 3)), 3), int64(zeros(3, 1)), 'R = 0');
  expect_equal(spanlabel(int64(zeros(2, 0)), 2), int64(zeros(2, 1)), 'N = 0');
  expect_equal(spanlabel(int64([1 4; 2 5]), 4), int64([1; 1; 1; 1]), 'overlap: the later row stands');
  expect_equal(spanlabel(uint64([1 3]), int8(2)), uint64([1; 1]), 'classes');
  % a row pointer as a row gives the row of every entry
  rp = int64([1 3 3 6]);
  expect_equal(spanlabel(rp, 5), int64(repelem((1:3)', diff(double(rp)))), 'rows of entries');
end
