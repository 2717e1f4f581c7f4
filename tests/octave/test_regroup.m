function tests = test_regroup()
%TEST_REGROUP  spk_regroup against a plain M reference, on threads, and there and back.
  tests = {
    'against the M reference, a table of regroupings', @against_reference
    'the same on 4 threads', @on_threads
    'a column into the row and back out', @there_and_back
    'the occupied rows alone, from every row of A and from its occupied rows, on 1 and 4 threads', @occupied_rows
  };
end

% C of the M reference: every entry's full tuple of modes, C's row, a stable sort by it.
function [rp, ci, v] = ref_regroup(rowptr, colidx, vals, ext, to_rows)
  nnz = size(colidx, 1); k = size(colidx, 2); p = numel(ext) - k;
  R = numel(rowptr) - 1;
  rowof = zeros(0, 1);
  if R > 0, rowof = repelem((1:R)', double(diff(rowptr))); end
  full = zeros(nnz, p + k);
  r = rowof - 1;
  for t = 1:p
    full(:, t) = mod(r, ext(t)) + 1;
    r = floor(r / ext(t));
  end
  full(:, p+1:end) = double(colidx);
  key = zeros(nnz, 1); s = 1;
  for m = to_rows(:)'
    key = key + (full(:, m) - 1) * s;
    s = s * ext(m);
  end
  [key, ord] = sort(key);   % stable
  cols = setdiff(1:p+k, to_rows);
  ci = int64(full(ord, cols));
  v = vals(:, ord);
  rp = int64([1; 1 + cumsum(accumarray(key + 1, 1, [s 1]))]);
end

function [rp, ci, v] = random_tensor(R, ext_cols, per_row, S)
  len = randi([0 per_row], R, 1);
  rp = int64([1; 1 + cumsum(len)]);
  nnz = sum(len);
  ci = zeros(nnz, numel(ext_cols), 'int64');
  for c = 1:numel(ext_cols)
    ci(:, c) = randi(ext_cols(c), nnz, 1);
  end
  v = rand(S, nnz);
end

function cases = table()
  % {row extents, column extents, to_rows, states}
  cases = {
    {40, [7 9], [1 2], 2}
    {40, [7 9], [2 1], 1}
    {[8 5], [9], 1, 3}
    {[8 5], [9], 2, 0}
    {30, [5 4], [3 1 2], 1}
    {30, [5 4], [], 1}
    {[4 3], [5 6], [4 2], 2}
    {0, [3 3], [1 3], 1}
  };
end

function check_table(threads)
  rand('seed', 27);
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', threads);
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  cases = table();
  for c = 1:numel(cases)
    [rext, cext, to_rows, S] = cases{c}{:};
    [rp, ci, v] = random_tensor(prod(rext), cext, 6, S);
    ext = [rext cext];
    vin = v; if S == 0, vin = []; end
    [rp1, ci1, v1] = spk_regroup(rp, ci, vin, ext, to_rows);
    [rp2, ci2, v2] = ref_regroup(rp, ci, zeros(S, size(ci, 1)) + v, ext, to_rows);
    expect_equal(rp1, rp2, sprintf('case %d rowptr', c));
    expect_equal(ci1, ci2, sprintf('case %d colidx', c));
    if S > 0, expect_equal(v1, v2, sprintf('case %d vals', c)); end
  end
end

function against_reference()
  check_table('1');
end

function on_threads()
  check_table('4');
end

function there_and_back()
  rand('seed', 3);
  [rp, ci, v] = random_tensor(50, [6 7], 8, 2);
  [rp, ci, v] = spk_sortrows(rp, ci, v);
  [rp2, ci2, v2] = spk_regroup(rp, ci, v, [50 6 7], [1 2]);
  expect_equal(numel(rp2), 50 * 6 + 1, 'rows (i, j)');
  [rp3, ci3, v3] = spk_regroup(rp2, ci2, v2, [50 6 7], 1);
  % a sorted tensor comes back as it was
  expect_equal(rp3, rp, 'rowptr back');
  expect_equal(ci3, ci, 'colidx back');
  expect_equal(v3, v, 'vals back');
end

% C of the reference on the rows that hold an entry alone, and the rows they are.
function [rp, rows] = occupied_of(rp_full)
  rows = int64(find(diff(rp_full) > 0));
  rp = [rp_full(rows); rp_full(end)];
end

function occupied_rows()
  rand('seed', 41);
  old = getenv('SPK_THREADS');
  cleanup = onCleanup(@() setenv('SPK_THREADS', old));
  cases = table();
  for threads = {'1', '4'}
    setenv('SPK_THREADS', threads{1});
    for c = 1:numel(cases)
      [rext, cext, to_rows, S] = cases{c}{:};
      [rp, ci, v] = random_tensor(prod(rext), cext, 3, S);
      ext = [rext cext];
      vin = v; if S == 0, vin = []; end
      [rp2, ci2, v2] = ref_regroup(rp, ci, zeros(S, size(ci, 1)) + v, ext, to_rows);
      [rp2, rows2] = occupied_of(rp2);
      [rpA, rowsA] = occupied_of(rp);   % A on its occupied rows alone
      for from = {{rp, []}, {rpA, rowsA}}
        [rp1, ci1, v1, rows1] = spk_regroup(from{1}{1}, ci, vin, ext, to_rows, true, from{1}{2});
        what = sprintf('case %d, %d rows of A, %s threads', c, numel(from{1}{1}) - 1, threads{1});
        expect_equal(rp1, rp2, [what ' rowptr']);
        expect_equal(rows1, rows2, [what ' rows']);
        expect_equal(ci1, ci2, [what ' colidx']);
        if S > 0, expect_equal(v1, v2, [what ' vals']); end
      end
    end
  end
end
