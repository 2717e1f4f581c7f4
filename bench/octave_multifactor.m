function octave_multifactor(moddir, reps)
%OCTAVE_MULTIFACTOR  The one-call multi-factor patterns against the ways a user had before them.
%   OCTAVE_MULTIFACTOR(MODDIR, REPS) puts the module folder MODDIR on the path and times, on 1e4
%   rows of A, 1e5 stored pairs (j1, j2), 10 entries a row of B (and of C), nj = nk = 200 and
%   2000, in seconds, each way as a user meets it: its first call on the shape in this process
%   (the one that checks its outputs; at nj = 200 the process's first call of the function), then
%   REPS calls (default 7) of every way in turn, interleaved, of which the median, the worst and
%   the fastest are printed. The ways:
%     - bond2_pattern on 1 and 8 threads (SPK_THREADS);
%     - the M path: the counts and T's row pointers by single contractions on operands
%       regrouped with spk_regroup on the rows that hold an entry alone (A's rows (j1, i),
%       bond1_pattern with C, whose rows' lengths summed by i are T's row pointers; T's rows
%       (k2, i), bond1_rowptr with B, summed by i: R's), then bond2_colidx;
%     - two bond1_pattern calls on the regrouped operands alone (regrouping made before);
%     - outer2_pairs on 1 and 8 threads against its M path (counts as above, A's rows (j1, i) then
%       T's (k2, i) on spk_regroup, the pairs k2 <= k1 kept in M, then outer2_pattern) and
%       against outer2_pattern given the counts (the kernel alone);
%     - at nj = 200 outer3_triples on 1 and 8 threads against its M path (3 calls at most: one
%       takes seconds) and against outer3_pattern given its counts.
%   Ratios (median over median, and worst over worst) are the other way's time over the new
%   call's: above 1 the new call is faster; "8t/1t" is one thread's median over 8 threads'.
%   Every count and column of the new calls is checked against the old kernel's once. The load
%   average (bench/load_average.m) is printed before and after.
  if nargin < 2, reps = 7; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('bond2_pattern')));
  fprintf('load average before: %s\n', load_average());
  nt = min(8, nproc());
  n = 1e4; E = 1e5; per_row = 10;
  fprintf('\n%d rows, %d pairs, %d entries a row of B; first call, then %d calls interleaved, seconds\n', ...
          n, E, per_row, reps);
  for nj = [200 2000]
    nk = nj;
    rand('seed', nj); %#ok<RAND>
    [rpA, ciA] = random_pairs(n, E, nj);
    [rpB, ciB] = random_rows(nj, nk, per_row);
    [rpC, ciC] = random_rows(nj, nk, per_row);
    args = {int64(n), int64(nj), int64(nk), int64(nk), rpA, ciA, rpB, ciB, rpC, ciC};
    new = @() bond2_pattern(args{:});
    setenv('SPK_THREADS', '1'); tic; [rp, r, tp, t] = new(); first = toc;
    [r0, t0] = bond2_colidx(args{:}, rp(end) - 1, tp(end) - 1, tp);
    [rpm, tpm] = m_counts(n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC);
    if ~isequal(r, r0) || ~isequal(t, t0) || ~isequal(rpm, rp) || ~isequal(tpm, tp)
      error('octave_multifactor: bond2_pattern and the M path differ at nj = %d', nj);
    end
    clear r t r0 t0;
    [g1, g2] = regrouped(n, nj, nk, rpA, ciA, rpC, ciC);
    ways = {@() with_threads(1, @() new_outputs(new, 4)), @() with_threads(nt, @() new_outputs(new, 4)), ...
            @() m_path(args, n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC), @() two_bond1(g1, g2, nk, rpB, ciB, rpC, ciC)};
    T = interleaved(ways, reps, [reps reps reps reps]);
    report(sprintf('bond2_pattern nj=nk=%d', nj), {'1 thread', sprintf('%d threads', nt), 'M path', '2 bond1'}, ...
           T, [first NaN NaN NaN], nt);

    % outer2: A's indices both rows of B (nj x nk, sorted rows)
    [rpS, ciS] = spk_sortrows(rpB, ciB);
    oargs = {int64(n), int64(nj), int64(nk), rpA, ciA, rpS, ciS};
    onew = @() outer2_pairs(oargs{:});
    setenv('SPK_THREADS', '1'); tic; [rp, r, tp, t] = onew(); first = toc;
    [r0, t0] = outer2_pattern(oargs{:}, rp(end) - 1, tp(end) - 1, tp);
    if ~isequal(r, r0) || ~isequal(t, t0), error('octave_multifactor: outer2_pairs differs at nj = %d', nj); end
    clear r t r0 t0;
    [rpm, tpm] = m_outer2_counts(n, nj, nk, rpA, ciA, rpS, ciS);
    if ~isequal(rpm, rp) || ~isequal(tpm, tp), error('octave_multifactor: the outer2 M path differs at nj = %d', nj); end
    ways = {@() with_threads(1, @() new_outputs(onew, 4)), @() with_threads(nt, @() new_outputs(onew, 4)), ...
            @() m_outer2(oargs, n, nj, nk, rpA, ciA, rpS, ciS), @() outer2_kernel(oargs, rp(end) - 1, tp(end) - 1, tp)};
    T = interleaved(ways, reps, [reps reps reps reps]);
    report(sprintf('outer2_pairs nj=nk=%d', nj), {'1 thread', sprintf('%d threads', nt), 'M path', 'kernel, counts given'}, ...
           T, [first NaN NaN NaN], nt);

    % outer3: triples (j1, j2, j3) of A, each a row of B; its first table is nj*nj*nk slots, so
    % at nj = 200 alone
    if nj == 200
      ci3 = int64(randi(nj, E, 3));
      o3args = {int64(n), int64(nj), int64(nk), rpA, ci3, rpS, ciS};
      o3new = @() outer3_triples(o3args{:});
      setenv('SPK_THREADS', '1'); tic; [rp, r, t2p, t2, t1p, t1] = o3new(); first = toc;
      counts = {rp(end) - 1, t2p(end) - 1, t1p(end) - 1, t2p, t1p};
      [r0, t20, t10] = outer3_pattern(o3args{:}, counts{:});
      if ~isequal(r, r0) || ~isequal(t2, t20) || ~isequal(t1, t10)
        error('octave_multifactor: outer3_triples differs at nj = %d', nj);
      end
      clear r t2 t1 r0 t20 t10;
      [rpm, t2m, t1m] = m_outer3_counts(n, nj, nk, rpA, ci3, rpS, ciS);
      if ~isequal(rpm, rp) || ~isequal(t2m, t2p) || ~isequal(t1m, t1p)
        error('octave_multifactor: the outer3 M path differs at nj = %d', nj);
      end
      ways = {@() with_threads(1, @() new_outputs(o3new, 6)), @() with_threads(nt, @() new_outputs(o3new, 6)), ...
              @() m_outer3(o3args, n, nj, nk, rpA, ci3, rpS, ciS), @() outer3_kernel(o3args, counts)};
      T = interleaved(ways, reps, [reps reps min(reps, 3) reps]);
      report(sprintf('outer3_triples nj=nk=%d', nj), {'1 thread', sprintf('%d threads', nt), 'M path', ...
             'kernel, counts given'}, T, [first NaN NaN NaN], nt);
    end
  end
  unsetenv('SPK_THREADS');
  fprintf('\nload average after: %s\n', load_average());
end

% Every output of a one-call kernel asked for (as a user takes them), the first returned.
function r = new_outputs(f, nout)
  out = cell(1, nout);
  [out{:}] = f();
  r = out{1};
end

% reps(w) calls of each way w, in turn: T(k, w) the time of way w's k-th call (NaN past reps(w)).
function T = interleaved(ways, n, reps)
  T = NaN(n, numel(ways));
  for k = 1:n
    for w = 1:numel(ways)
      if k > reps(w), continue; end
      tic; x = ways{w}(); T(k, w) = toc; clear x;
    end
  end
end

% One block of the table: each way's first call (where timed), median, worst and fastest, then
% the ratios of the others (3, 4) to the new call on one thread (1), and 8 threads' speedup.
function report(what, names, T, first, nt)
  fprintf('\n%-28s %9s %9s %9s %9s\n', what, 'first', 'median', 'worst', 'fastest');
  for w = 1:numel(names)
    t = T(~isnan(T(:, w)), w);
    fprintf('  %-26s %9s %9.4f %9.4f %9.4f\n', names{w}, num_or_blank(first(w)), median(t), max(t), min(t));
  end
  med = @(w) median(T(~isnan(T(:, w)), w));
  worst = @(w) max(T(~isnan(T(:, w)), w));
  for w = 3:numel(names)
    fprintf('  ratio %-20s %9s %9.2f %9.2f\n', [names{w} ':'], '', med(w) / med(1), worst(w) / worst(1));
  end
  fprintf('  ratio %-20s %9s %9.2f %9.2f\n', sprintf('%dt/1t:', nt), '', med(1) / med(2), worst(1) / worst(2));
end

function s = num_or_blank(x)
  if isnan(x), s = ''; else, s = sprintf('%.4f', x); end
end

% E pairs (j1, j2) in n rows, by row, from 1..nj each.
function [rp, ci] = random_pairs(n, E, nj)
  i = sort(randi(n, E, 1));
  rp = int64([1; cumsum(accumarray(i, 1, [n 1])) + 1]);
  ci = int64(randi(nj, E, 2));
end

% nrows rows of per_row distinct columns from 1..ncols, unsorted.
function [rp, ci] = random_rows(nrows, ncols, per_row)
  ci = zeros(nrows * per_row, 1);
  for j = 1:nrows
    c = randperm(ncols, per_row);
    ci((j - 1) * per_row + (1:per_row)) = c;
  end
  rp = int64(1 + per_row * (0:nrows)');
  ci = int64(ci);
end

% The regrouped operands on the rows that hold an entry alone (g.rows: which row of the full
% row space each is): A by (j1, i) with columns j2, T = that times C (g1.tp: T's row pointers
% by i, its rows' lengths summed by i), T by (k2, i) with columns j1. tg: the time of the two
% spk_regroup calls and of the sums, tk: of bond1_pattern.
function [g1, g2, tg, tk] = regrouped(n, nj, nk, rpA, ciA, rpC, ciC)
  t0 = tic; [g1.rp, g1.ci, ~, g1.rows] = spk_regroup(rpA, ciA, [], [n nj nj], [2 1], true); tg = toc(t0);
  t0 = tic; [grp, gci] = bond1_pattern(int64(numel(g1.rows)), int64(nk), g1.rp, g1.ci, rpC, ciC); tk = toc(t0);
  t0 = tic; g1.tp = by_row(grp, g1.rows, nj, n);
  [g2.rp, g2.ci, ~, g2.rows] = spk_regroup(grp, gci, [], [nj n nk], [3 2], true, g1.rows); tg = tg + toc(t0);
end

% The row pointers by i of a tensor whose rows (r, i), r fastest of nr, are those of `rows` alone.
function p = by_row(rp, rows, nr, n)
  i = idivide(rows - 1, int64(nr)) + 1;
  p = int64([1; 1 + cumsum(accumarray(double(i), double(diff(rp)), [n 1]))]);
end

% The counts and T's row pointers as M code finds them: A regrouped by (j1, i) times C, T
% regrouped by (k2, i) times B, the row pointers by i summed from the rows that hold an entry.
function [rp_r, rp_t, tg, tk] = m_counts(n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC)
  [g1, g2, tg, tk] = regrouped(n, nj, nk, rpA, ciA, rpC, ciC);
  rp_t = g1.tp;
  t0 = tic; rp_g2 = bond1_rowptr(int64(numel(g2.rows)), int64(nk), g2.rp, g2.ci, rpB, ciB); tk = tk + toc(t0);
  t0 = tic; rp_r = by_row(rp_g2, g2.rows, nk, n); tg = tg + toc(t0);
end

function [r, tg, tk] = m_path(args, n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC)
  [rp_r, rp_t, tg, tk] = m_counts(n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC);
  t0 = tic; [r, t] = bond2_colidx(args{:}, rp_r(end) - 1, rp_t(end) - 1, rp_t); tk = tk + toc(t0); %#ok<ASGLU>
end

% The same candidates as two single contractions on operands regrouped before.
function r = two_bond1(g1, g2, nk, rpB, ciB, rpC, ciC)
  [p1, c1] = bond1_pattern(int64(rows(g1.rp) - 1), int64(nk), g1.rp, g1.ci, rpC, ciC); %#ok<ASGLU>
  [p2, r] = bond1_pattern(int64(rows(g2.rp) - 1), int64(nk), g2.rp, g2.ci, rpB, ciB); %#ok<ASGLU>
end

% outer2's counts and T's row pointers as M code finds them: A regrouped by (j1, i) times B
% (T, its rows' lengths summed by i), T regrouped by (k2, i) times B, the pairs k2 <= k1 kept
% and counted by i.
function [rp_r, rp_t] = m_outer2_counts(n, nj, nk, rpA, ciA, rpS, ciS)
  [rp1, ci1, ~, rows1] = spk_regroup(rpA, ciA, [], [n nj nj], [2 1], true);
  [tp, tc] = bond1_pattern(int64(numel(rows1)), int64(nk), rp1, ci1, rpS, ciS);
  rp_t = by_row(tp, rows1, nj, n);
  [rp2, ci2, ~, rows2] = spk_regroup(tp, tc, [], [nj n nk], [3 2], true, rows1);
  [pp, pc] = bond1_pattern(int64(numel(rows2)), int64(nk), rp2, ci2, rpS, ciS);
  pp = kept_where(pp, pc, mod(rows2 - 1, int64(nk)) + 1);             % k2 <= k1
  rp_r = by_row(pp, rows2, nk, n);
end

% The columns of a layout whose entries in row r are kept where col >= the row's label
% (lab(r)), and its new row pointers.
function [rp, ci] = kept_where(rp, ci, lab)
  len = double(diff(rp));
  kept = ci(:, 1) >= repelem(lab, len);
  per_row = accumarray(repelem((1:numel(len))', len), double(kept), [numel(len) 1]);
  rp = int64([1; 1 + cumsum(per_row)]);
  ci = ci(kept, :);
end

% outer3's counts and its intermediates' row pointers as M code finds them: A by (j1, j2, i)
% times B (T1), T1 by (k3, j1, i) times B with k3 <= k2 kept (T2), T2 by (k2, k3, i) times B
% with k2 <= k1 kept (R), each counted by i.
function [rp_r, rp_t2, rp_t1] = m_outer3_counts(n, nj, nk, rpA, ciA, rpS, ciS)
  [rp1, ci1, ~, rows1] = spk_regroup(rpA, ciA, [], [n nj nj nj], [2 3 1], true);
  [tp1, tc1] = bond1_pattern(int64(numel(rows1)), int64(nk), rp1, ci1, rpS, ciS);
  rp_t1 = by_row(tp1, rows1, nj * nj, n);
  [rp2, ci2, ~, rows2] = spk_regroup(tp1, tc1, [], [nj nj n nk], [4 1 3], true, rows1);
  [tp2, tc2] = bond1_pattern(int64(numel(rows2)), int64(nk), rp2, ci2, rpS, ciS);
  [tp2, tc2] = kept_where(tp2, tc2, mod(rows2 - 1, int64(nk)) + 1);   % k3 <= k2
  rp_t2 = by_row(tp2, rows2, nk * nj, n);
  [rp3, ci3, ~, rows3] = spk_regroup(tp2, tc2, [], [nk nj n nk], [4 1 3], true, rows2);
  [pp, pc] = bond1_pattern(int64(numel(rows3)), int64(nk), rp3, ci3, rpS, ciS);
  pp = kept_where(pp, pc, mod(rows3 - 1, int64(nk)) + 1);             % k2 <= k1
  rp_r = by_row(pp, rows3, nk * nk, n);
end

function r = m_outer3(o3args, n, nj, nk, rpA, ciA, rpS, ciS)
  [rp_r, rp_t2, rp_t1] = m_outer3_counts(n, nj, nk, rpA, ciA, rpS, ciS);
  [r, t2, t1] = outer3_pattern(o3args{:}, rp_r(end) - 1, rp_t2(end) - 1, rp_t1(end) - 1, rp_t2, rp_t1); %#ok<ASGLU>
end

function r = m_outer2(oargs, n, nj, nk, rpA, ciA, rpS, ciS)
  [rp_r, rp_t] = m_outer2_counts(n, nj, nk, rpA, ciA, rpS, ciS);
  r = outer2_kernel(oargs, rp_r(end) - 1, rp_t(end) - 1, rp_t);
end

function r = outer2_kernel(oargs, nnz_r, nnz_t, tp)
  [r, t] = outer2_pattern(oargs{:}, nnz_r, nnz_t, tp); %#ok<ASGLU>
end

function r = outer3_kernel(o3args, counts)
  [r, t2, t1] = outer3_pattern(o3args{:}, counts{:}); %#ok<ASGLU>
end
