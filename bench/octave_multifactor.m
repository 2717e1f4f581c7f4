function octave_multifactor(moddir, reps)
%OCTAVE_MULTIFACTOR  The one-call multi-factor patterns against the ways a user had before them.
%   OCTAVE_MULTIFACTOR(MODDIR) puts the module folder MODDIR on the path and prints, fastest of
%   REPS runs (default 5), on 1e4 rows of A, 1e5 stored pairs (j1, j2), 10 entries a row of B
%   (and of C), nj = nk = 200 and 2000, seconds:
%     - bond2_pattern on 1 and 8 threads (SPK_THREADS);
%     - the M path: the counts and T's row pointers by single contractions on operands
%       regrouped with spk_regroup on the rows that hold an entry alone (A's rows (j1, i),
%       bond1_pattern with C, whose rows' lengths summed by i are T's row pointers; T's rows
%       (k2, i), bond1_rowptr with B, summed by i: R's), then bond2_colidx; and of it the time
%       of the two spk_regroup calls and the sums (glue)
%       and of the three kernel calls (kernels), each the fastest of REPS;
%     - two bond1_pattern calls on the regrouped operands alone (regrouping made before);
%     - outer2_pairs against its M path (counts as above, A's rows (j1, i) then T's (k2, i) on
%       spk_regroup, the pairs k2 <= k1 kept in M, then outer2_pattern) and against
%       outer2_pattern given the counts (the kernel alone), and at
%       nj = 200 outer3_triples against outer3_pattern given its counts.
%   Ratios are the other way's time over the new call's: above 1 the new call is faster.
%   Every count and column of the new calls is checked against the old kernel's once.
  if nargin < 2, reps = 5; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('bond2_pattern')));
  nt = min(8, nproc());
  n = 1e4; E = 1e5; per_row = 10;
  fprintf('\n%d rows, %d pairs, %d entries a row of B; fastest of %d, seconds\n', n, E, per_row, reps);
  fprintf('%-22s %6s %9s %9s %9s %7s %9s %7s %9s %9s\n', 'call', 'nj=nk', 'new 1t', sprintf('new %dt', nt), ...
          'M path', 'ratio', '2 bond1', 'ratio', 'glue', 'kernels');
  for nj = [200 2000]
    nk = nj;
    rand('seed', nj); %#ok<RAND>
    [rpA, ciA] = random_pairs(n, E, nj);
    [rpB, ciB] = random_rows(nj, nk, per_row);
    [rpC, ciC] = random_rows(nj, nk, per_row);
    args = {int64(n), int64(nj), int64(nk), int64(nk), rpA, ciA, rpB, ciB, rpC, ciC};
    new = @() bond2_pattern(args{:});
    [rp, r, tp, t] = new();
    [r0, t0] = bond2_colidx(args{:}, rp(end) - 1, tp(end) - 1, tp);
    [rpm, tpm] = m_counts(n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC);
    if ~isequal(r, r0) || ~isequal(t, t0) || ~isequal(rpm, rp) || ~isequal(tpm, tp)
      error('octave_multifactor: bond2_pattern and the M path differ at nj = %d', nj);
    end
    clear r t r0 t0;
    t1 = fastest(reps, @() with_threads(1, new));
    tn = fastest(reps, @() with_threads(nt, new));
    tm = fastest(reps, @() m_path(args, n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC));
    tg = inf; tk = inf;
    for k = 1:reps
      [~, g, q] = m_path(args, n, nj, nk, rpA, ciA, rpB, ciB, rpC, ciC);
      tg = min(tg, g); tk = min(tk, q);
    end
    [g1, g2] = regrouped(n, nj, nk, rpA, ciA, rpC, ciC);
    tb = fastest(reps, @() two_bond1(g1, g2, nk, rpB, ciB, rpC, ciC));
    fprintf('%-22s %6d %9.4f %9.4f %9.4f %7.2f %9.4f %7.2f %9.4f %9.4f\n', 'bond2_pattern', nj, t1, tn, tm, tm / t1, ...
            tb, tb / t1, tg, tk);

    % outer2: A's indices both rows of B (nj x nk, sorted rows)
    [rpS, ciS] = spk_sortrows(rpB, ciB);
    oargs = {int64(n), int64(nj), int64(nk), rpA, ciA, rpS, ciS};
    onew = @() outer2_pairs(oargs{:});
    [rp, r, tp, t] = onew();
    [r0, t0] = outer2_pattern(oargs{:}, rp(end) - 1, tp(end) - 1, tp);
    if ~isequal(r, r0) || ~isequal(t, t0), error('octave_multifactor: outer2_pairs differs at nj = %d', nj); end
    clear r t r0 t0;
    [rpm, tpm] = m_outer2_counts(n, nj, nk, rpA, ciA, rpS, ciS);
    if ~isequal(rpm, rp) || ~isequal(tpm, tp), error('octave_multifactor: the outer2 M path differs at nj = %d', nj); end
    o1 = fastest(reps, @() with_threads(1, onew));
    on = fastest(reps, @() with_threads(nt, onew));
    om = fastest(reps, @() m_outer2(oargs, n, nj, nk, rpA, ciA, rpS, ciS));
    ok = fastest(reps, @() outer2_kernel(oargs, rp(end) - 1, tp(end) - 1, tp));
    fprintf('%-22s %6d %9.4f %9.4f %9.4f %7.2f %9s %7s   (kernel with counts %.4f, ratio %.2f)\n', 'outer2_pairs', nj, ...
            o1, on, om, om / o1, '', '', ok, ok / o1);

    % outer3: triples (j1, j2, j3) of A, each a row of B; its first table is nj*nj*nk slots, so
    % at nj = 200 alone
    if nj == 200
      ci3 = int64(randi(nj, E, 3));
      o3args = {int64(n), int64(nj), int64(nk), rpA, ci3, rpS, ciS};
      o3new = @() outer3_triples(o3args{:});
      [rp, r, t2p, t2, t1p, t1] = o3new();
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
      p1 = fastest(reps, @() with_threads(1, o3new));
      pn = fastest(reps, @() with_threads(nt, o3new));
      pm = fastest(reps, @() m_outer3(o3args, n, nj, nk, rpA, ci3, rpS, ciS));
      pk = fastest(reps, @() outer3_pattern(o3args{:}, counts{:}));
      fprintf('%-22s %6d %9.4f %9.4f %9.4f %7.2f %9s %7s   (kernel with counts %.4f, ratio %.2f)\n', 'outer3_triples', nj, ...
              p1, pn, pm, pm / p1, '', '', pk, pk / p1);
    end
  end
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

function t = fastest(reps, f)
  t = inf;
  for k = 1:reps
    tic; x = f(); t = min(t, toc); clear x;
  end
end
