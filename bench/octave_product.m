function octave_product(moddir, reps)
%OCTAVE_PRODUCT  C = A*B from compressed-row arrays, ours against the host's own product.
%   OCTAVE_PRODUCT(MODDIR) puts the module folder MODDIR on the path (build/octave-native for the
%   .oct modules, build/octave for the .mex ones) and prints, median and worst of REPS runs
%   (default 7, as median/worst), every output made afresh by each call, on W1, W2 and W3
%   (octave_workloads):
%     - with values: bond1_product on one thread and on min(8, cores) (SPK_THREADS) against the
%       host's A*B, one state and S = 4 states (against four A*B);
%     - the pattern: the pair bond1_rowptr, bond1_colidx and the one-walk bond1_pattern, on one
%       and on min(8, cores) threads, against spones(A)*spones(B).
%   Ratios are host time over ours (of the medians / of the worst): above 1 ours is faster. A and B are converted to the
%   compressed-row arrays (spk_from_sparse) before any timing, and every result is checked once
%   against the host's. The load average is printed with each table.
  if nargin < 2, reps = 7; end
  addpath(moddir);
  fprintf('modules: %s\n', fileparts(which('bond1_product')));
  cores = nproc(); nt = min(8, cores);
  w = octave_workloads();
  one_walk = any(exist('bond1_pattern') == [2 3]);

  fprintf('\nC = A*B with values, median/worst of %d, seconds; ratio = A*B / ours (%d cores; load %s)\n', reps, ...
          cores, load_average());
  fprintf('%-4s %2s %15s %15s %11s %15s %11s %8s\n', 'work', 'S', 'A*B', 'ours 1t', 'ratio', ...
          sprintf('ours %dt', nt), 'ratio', 'nnz(C)');
  for k = 1:numel(w)
    [name, ~, A, B] = w{k}{:};
    for S = [1 4]
      As = cell(1, S); Bs = cell(1, S);
      for s = 1:S, As{s} = A * s; Bs{s} = B * (S + 1 - s); end
      [rpA, ciA, vA] = spk_from_sparse(As); [rpB, ciB, vB] = spk_from_sparse(Bs);
      n = int64(rows(A)); m = int64(columns(B));
      prod = @() bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB);
      [rpC, ciC, vC] = prod();
      Cs = spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)]);
      if S == 1, Cs = {Cs}; end
      if ~all(cellfun(@(c, a, b) isequal(c, a * b), Cs, As, Bs))
        error('octave_product: bond1_product and A*B differ on %s with %d states', name, S);
      end
      clear Cs rpC ciC vC;
      t_host = median_time(reps, @() cellfun(@mtimes, As, Bs, 'UniformOutput', false));
      t1 = median_time(reps, @() with_threads(1, prod));
      tn = median_time(reps, @() with_threads(nt, prod));
      fprintf('%-4s %2d %15s %15s %11s %15s %11s %7.2fM\n', name, S, secs(t_host), secs(t1), ratio(t_host, t1), ...
              secs(tn), ratio(t_host, tn), nnz(A * B) / 1e6);
    end
  end

  fprintf('\nC = A*B pattern, median/worst of %d, seconds; ratio = spones(A)*spones(B) / ours (load %s)\n', reps, ...
          load_average());
  fprintf('%-4s %15s %15s %11s %15s %11s', 'work', 'host', 'pair 1t', 'ratio', sprintf('pair %dt', nt), 'ratio');
  if one_walk
    fprintf(' %15s %11s %15s %11s', 'walk 1t', 'ratio', sprintf('walk %dt', nt), 'ratio');
  end
  fprintf('\n');
  for k = 1:numel(w)
    [name, ~, A, B] = w{k}{:};
    [rpA, ciA] = spk_from_sparse(A); [rpB, ciB] = spk_from_sparse(B);
    n = int64(rows(A)); m = int64(columns(B));
    pair = @() pattern_pair(n, m, rpA, ciA, rpB, ciB);
    host = @() spones(A) * spones(B);
    P = spones(host());
    c = pair(); [rpC, ciC] = c{:};
    check_pattern(name, 'the pair', rpC, ciC, P);
    t_host = median_time(reps, host);
    t1 = median_time(reps, @() with_threads(1, pair));
    tn = median_time(reps, @() with_threads(nt, pair));
    fprintf('%-4s %15s %15s %11s %15s %11s', name, secs(t_host), secs(t1), ratio(t_host, t1), secs(tn), ratio(t_host, tn));
    if one_walk
      walk = @() pattern_once(n, m, rpA, ciA, rpB, ciB);
      c = walk(); [rpW, ciW] = c{:};
      if ~isequal(rpW, rpC) || ~isequal(ciW, ciC)
        error('octave_product: bond1_pattern and the pair differ on %s', name);
      end
      w1 = median_time(reps, @() with_threads(1, walk));
      wn = median_time(reps, @() with_threads(nt, walk));
      fprintf(' %15s %11s %15s %11s', secs(w1), ratio(t_host, w1), secs(wn), ratio(t_host, wn));
    end
    fprintf('\n');
    clear P rpC ciC rpW ciW;
  end
end

function c = pattern_pair(n, m, rpA, ciA, rpB, ciB)
  rpC = bond1_rowptr(n, m, rpA, ciA, rpB, ciB);
  c = {rpC, bond1_colidx(n, m, rpA, ciA, rpB, ciB, rpC(end) - 1)};
end

function c = pattern_once(n, m, rpA, ciA, rpB, ciB)
  [rpC, ciC] = bond1_pattern(n, m, rpA, ciA, rpB, ciB);
  c = {rpC, ciC};
end

function check_pattern(name, who, rpC, ciC, P)
  lens = diff(double(rpC)); keep = lens > 0;
  ri = repelem(find(keep), lens(keep));
  Q = sparse(ri, double(ciC), 1, rows(P), columns(P));  % a column twice in a row would show as a 2
  if ~isequal(Q, P)
    error('octave_product: %s and the host differ on %s', who, name);
  end
end

% The median and the worst time of reps calls of f, each output freed before the next call.
function t = median_time(reps, f)
  t = zeros(1, reps);
  for r = 1:reps
    tic; x = f(); t(r) = toc; clear x;
  end
  t = [median(t) max(t)];
end

function s = secs(t)
  s = sprintf('%.4f/%.4f', t(1), t(2));
end

% host / ours of the medians and of the worst
function s = ratio(host, ours)
  s = sprintf('%.2f/%.2f', host(1) / ours(1), host(2) / ours(2));
end
