function octave_product_calls(moddir, varargin)
%OCTAVE_PRODUCT_CALLS  bond1_product against A*B as a user meets them: fresh processes, every call.
%   OCTAVE_PRODUCT_CALLS(MODDIR) runs, for W1, W2 and W3 (octave_workloads) with S = 1 and 4
%   states, PROCS fresh octave-cli processes a row (default 4) on one thread (SPK_THREADS=1).
%   Each process makes the inputs, then times REPS calls (default 7) of bond1_product and of the
%   host's A*B (S = 4: four A*B) interleaved, the one that goes first alternating between the
%   processes, so that each side's first call of a fresh process is measured in PROCS/2 of them
%   (fresh_calls, timed_pairs). Per row it prints, for each side, that first call (the worst of
%   those processes), the median and the worst of all its calls (first calls included), then
%   the ratios A*B / ours of the three (above 1 ours is faster) and the load average
%   (print_calls). bond1_product's result is checked once a process against the host's, after
%   its first call was timed.
%   OCTAVE_PRODUCT_CALLS(MODDIR, 'work', {'W3'}, 'states', 4, 'procs', 6, 'reps', 7) picks them.
%   With 'child', {K, S, FIRST} it is one such process (K the workload's number, FIRST 'ours'
%   or 'host').
  o = struct('work', {{'W1', 'W2', 'W3'}}, 'states', [1 4], 'procs', 4, 'reps', 7, 'child', []);
  for k = 1:2:numel(varargin), o.(varargin{k}) = varargin{k + 1}; end
  if ~isempty(o.child)
    child(moddir, o.child{:}, o.reps);
    return;
  end
  fprintf('bond1_product against A*B, fresh octave-cli processes, one thread, %d calls each a process\n', o.reps);
  fprintf('modules: %s; %d processes a row, first call alternating\n', moddir, o.procs);
  print_calls();
  names = {'W1', 'W2', 'W3'};
  for w = o.work
    k = find(strcmp(names, w{1}));
    for S = o.states
      r = fresh_calls(sprintf('octave_product_calls(''%s'', ''child'', {%d, %d, FIRST}, ''reps'', %d)', ...
                              moddir, k, S, o.reps), o.procs, o.reps);
      print_calls(sprintf('%s S=%d', w{1}, S), r, {'A*B', 'bond1_product'});
    end
  end
end

% One fresh process: the inputs made, then reps interleaved pairs of calls, `first` going first.
function child(moddir, k, S, first, reps)
  addpath(moddir);
  w = octave_workloads(k);
  [name, ~, A, B] = w{k}{:};
  clear w;
  As = cell(1, S); Bs = cell(1, S);
  for s = 1:S, As{s} = A * s; Bs{s} = B * (S + 1 - s); end
  [rpA, ciA, vA] = spk_from_sparse(As); [rpB, ciB, vB] = spk_from_sparse(Bs);
  n = int64(rows(A)); m = int64(columns(B));
  ours = @() product(n, m, rpA, ciA, vA, rpB, ciB, vB);
  host = @() cellfun(@mtimes, As, Bs, 'UniformOutput', false);
  timed_pairs(first, reps, ours, host, 'check', @(C) check(C, As, Bs, name));
end

function C = product(varargin)
  [rpC, ciC, vC] = bond1_product(varargin{:});
  C = {rpC, ciC, vC};
end

function check(C, As, Bs, name)
  Cs = spk_to_sparse(C{:}, [rows(As{1}) columns(Bs{1})]);
  if numel(As) == 1, Cs = {Cs}; end
  if ~all(cellfun(@(c, a, b) isequal(c, a * b), Cs, As, Bs))
    error('octave_product_calls: bond1_product and A*B differ on %s with %d states', name, numel(As));
  end
end
