function octave_mtimes(moddir, varargin)
%OCTAVE_MTIMES  The user's path from the host's own sparse matrices: SPK_MTIMES against A*B.
%   OCTAVE_MTIMES(MODDIR) times, with the module folder MODDIR (build/octave-native for the .oct
%   modules, build/octave for the .mex ones), each row in PROCS fresh octave-cli processes
%   (default 4), each timing REPS calls of ours and REPS of the reference interleaved (default
%   7), the side that goes first alternating between the processes (fresh_calls, timed_pairs):
%     - spk_mtimes(A, B) against the host's A*B on W1, W2 and W3, on one thread and on
%       min(8, cores) (SPK_THREADS for spk_mtimes alone), the results checked isequal once a
%       process; then ours' own speed-up, the one-thread figures over those of min(8, cores);
%     - spk_mtimes of S = 4 states of W1 against four A*B, the same;
%     - spk_from_sparse of W1's A and B, spk_to_sparse of A and of C = A*B (one thread and
%       min(8, cores)), each against bond1_product on one thread.
%   Each row prints, for each side, the first call of a fresh process, the median and the worst
%   of its calls, then the ratios reference / ours (above 1: ours is faster; for the
%   converters, below 1: their share of bond1_product) and the load average (print_calls).
%   OCTAVE_MTIMES(MODDIR, 'parts', {'mtimes', 'states', 'converters'}, 'work', {'W1', 'W2',
%   'W3'}, 'threads', [1 8], 'procs', 4, 'reps', 7) picks them. With 'child', {PART, K, T,
%   FIRST} it is one such process.
  o = struct('parts', {{'mtimes', 'states', 'converters'}}, 'work', {{'W1', 'W2', 'W3'}}, ...
             'threads', [1 min(8, nproc())], 'procs', 4, 'reps', 7, 'child', []);
  for k = 1:2:numel(varargin), o.(varargin{k}) = varargin{k + 1}; end
  if ~isempty(o.child)
    child(moddir, o.child{:}, o.reps);
    return;
  end
  fprintf('modules: %s; %d fresh octave-cli processes a row, %d calls of each side a process, first call alternating\n', ...
          moddir, o.procs, o.reps);
  run = @(part, k, t) fresh_calls(sprintf('octave_mtimes(''%s'', ''child'', {''%s'', %d, %d, FIRST}, ''reps'', %d)', ...
                                          moddir, part, k, t, o.reps), o.procs, o.reps);
  names = {'W1', 'W2', 'W3'};
  if any(strcmp(o.parts, 'mtimes'))
    fprintf('\nspk_mtimes(A, B) against A*B, seconds (%d cores)\n', nproc());
    print_calls();
    for w = o.work
      k = find(strcmp(names, w{1}));
      r = arrayfun(@(t) run('mtimes', k, t), o.threads);
      for i = 1:numel(r), print_calls(w{1}, r(i), {'A*B', 'spk_mtimes'}, o.threads(i)); end
      speed_up(w{1}, r, o.threads);
    end
  end
  if any(strcmp(o.parts, 'states'))
    fprintf('\nS = 4 states of W1 against 4 products A*B, seconds\n');
    print_calls();
    r = arrayfun(@(t) run('states', 1, t), o.threads);
    for i = 1:numel(r), print_calls('W1 S=4', r(i), {'4 x A*B', 'spk_mtimes'}, o.threads(i)); end
    speed_up('W1 S=4', r, o.threads);
  end
  if any(strcmp(o.parts, 'converters'))
    fprintf('\nconverters on W1 against bond1_product on one thread, seconds (ratio below 1: their share of it)\n');
    print_calls();
    print_calls('from A and B', run('from', 1, 1), {'bond1_product', 'spk_from_sparse'});
    print_calls('to_sparse A', run('to_a', 1, 1), {'bond1_product', 'spk_to_sparse'});
    for t = o.threads
      print_calls('to_sparse C', run('to_c', 1, t), {'bond1_product', 'spk_to_sparse'}, t);
    end
  end
end

% Ours' own speed-up: its first call, median and worst on the first thread count over each other's.
function speed_up(label, r, threads)
  [f1, m1, w1] = figures(r(1));
  for i = 2:numel(r)
    [f, m, w] = figures(r(i));
    fprintf('%-14s %3d %-14s %8.2f %8.2f %8.2f\n', label, threads(i), sprintf('speed-up/%dt', threads(1)), ...
            f1 / f, m1 / m, w1 / w);
  end
end

function [f, m, w] = figures(r)
  f = max(r.first_ours); m = median(r.ours(:)); w = max(r.ours(:));
end

% One fresh process: the inputs of PART made, then reps interleaved pairs of calls, ours on t
% threads (the process runs on one), `first` going first.
function child(moddir, part, k, t, first, reps)
  addpath(moddir);
  w = octave_workloads(k);
  [name, ~, A, B] = w{k}{:};
  clear w;
  on_t = @(f) @() with_threads(t, f);
  switch part
    case 'mtimes'
      timed_pairs(first, reps, on_t(@() spk_mtimes(A, B)), @() A * B, 'check', @(C) same(C, {A * B}, name));
    case 'states'
      S = 4; As = cell(1, S); Bs = cell(1, S);
      for s = 1:S, As{s} = A * s; Bs{s} = B * (S + 1 - s); end
      host = @() cellfun(@mtimes, As, Bs, 'UniformOutput', false);
      timed_pairs(first, reps, on_t(@() spk_mtimes(As, Bs)), host, 'check', @(C) same(C, host(), name));
    otherwise  % the converters against bond1_product
      [rpA, ciA, vA] = spk_from_sparse(A); [rpB, ciB, vB] = spk_from_sparse(B);
      n = int64(rows(A)); m = int64(columns(B));
      host = @() product(n, m, rpA, ciA, vA, rpB, ciB, vB);
      switch part
        case 'from'
          ours = @() {spk_from_sparse(A), spk_from_sparse(B)};
        case 'to_a'
          ours = @() spk_to_sparse(rpA, ciA, vA, size(A));
        case 'to_c'
          C = host();
          ours = on_t(@() spk_to_sparse(C{:}, [rows(A) columns(B)]));
      end
      timed_pairs(first, reps, ours, host);
  end
end

function C = product(varargin)
  [rpC, ciC, vC] = bond1_product(varargin{:});
  C = {rpC, ciC, vC};
end

function same(C, ref, name)
  if ~iscell(C), C = {C}; end
  if ~isequal(C, ref), error('octave_mtimes: spk_mtimes and A*B differ on %s', name); end
end
