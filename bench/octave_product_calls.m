function octave_product_calls(moddir, varargin)
%OCTAVE_PRODUCT_CALLS  bond1_product against A*B as a user meets them: fresh processes, every call.
%   OCTAVE_PRODUCT_CALLS(MODDIR) runs, for W1, W2 and W3 (octave_workloads) with S = 1 and 4
%   states, PROCS fresh octave-cli processes a row (default 4) on one thread (SPK_THREADS=1).
%   Each process makes the inputs, then times REPS calls (default 7) of bond1_product and of the
%   host's A*B (S = 4: four A*B) interleaved, the one that goes first alternating between the
%   processes, so that each side's first call of a fresh process is measured in PROCS/2 of them.
%   Per row it prints, for each side, that first call (the worst of those processes), the median
%   and the worst of all its calls (first calls included), then the ratios A*B / ours of the
%   three (above 1 ours is faster) and the load average. bond1_product's result is checked once
%   a process against the host's, after its first call was timed.
%   OCTAVE_PRODUCT_CALLS(MODDIR, 'work', {'W3'}, 'states', 4, 'procs', 6, 'reps', 7) picks them.
%   With 'child', {K, S, FIRST} it is one such process (K the workload's number, FIRST 'ours'
%   or 'host') and prints the times of ours, then of the host's, on a line of its own.
  o = struct('work', {{'W1', 'W2', 'W3'}}, 'states', [1 4], 'procs', 4, 'reps', 7, 'child', []);
  for k = 1:2:numel(varargin), o.(varargin{k}) = varargin{k + 1}; end
  if ~isempty(o.child)
    child(moddir, o.child{:}, o.reps);
    return;
  end
  here = fileparts(mfilename('fullpath'));
  fprintf('bond1_product against A*B, fresh octave-cli processes, one thread, %d calls each a process\n', o.reps);
  fprintf('modules: %s; %d processes a row, first call alternating\n', moddir, o.procs);
  fprintf('%-4s %2s %-6s %8s %8s %8s   %s\n', 'work', 'S', '', 'first', 'median', 'worst', 'load (1, 5, 15 min)');
  names = {'W1', 'W2', 'W3'};
  for w = o.work
    k = find(strcmp(names, w{1}));
    for S = o.states
      ours = []; host = []; first_o = []; first_h = [];
      for p = 1:o.procs
        first = {'ours', 'host'}{1 + mod(p - 1, 2)};
        cmd = sprintf(['SPK_THREADS=1 octave-cli --no-gui -q --eval "addpath(''%s''); ' ...
                       'octave_product_calls(''%s'', ''child'', {%d, %d, ''%s''}, ''reps'', %d)"'], ...
                      here, moddir, k, S, first, o.reps);
        [st, out] = system(cmd);
        line = regexp(out, 'TIMES ([^\n]*)', 'tokens', 'once');
        if st ~= 0 || isempty(line), error('octave_product_calls: the process failed:\n%s', out); end
        t = sscanf(line{1}, '%f');
        to = t(1:o.reps)'; th = t(o.reps + 1:end)';
        ours = [ours to]; host = [host th];
        if strcmp(first, 'ours'), first_o(end + 1) = to(1); else, first_h(end + 1) = th(1); end
      end
      la = load_average();
      f_o = max(first_o); f_h = max(first_h);
      fprintf('%-4s %2d %-6s %8.3f %8.3f %8.3f\n', w{1}, S, 'A*B', f_h, median(host), max(host));
      fprintf('%-4s %2d %-6s %8.3f %8.3f %8.3f\n', w{1}, S, 'ours', f_o, median(ours), max(ours));
      fprintf('%-4s %2d %-6s %8.2f %8.2f %8.2f   %s\n', w{1}, S, 'ratio', f_h / f_o, median(host) / median(ours), ...
              max(host) / max(ours), la);
    end
  end
end

% One fresh process: the inputs made, then reps interleaved pairs of calls, `first` going first.
function child(moddir, k, S, first, reps)
  addpath(moddir);
  w = octave_workloads();
  [name, ~, A, B] = w{k}{:};
  clear w;
  As = cell(1, S); Bs = cell(1, S);
  for s = 1:S, As{s} = A * s; Bs{s} = B * (S + 1 - s); end
  [rpA, ciA, vA] = spk_from_sparse(As); [rpB, ciB, vB] = spk_from_sparse(Bs);
  n = int64(rows(A)); m = int64(columns(B));
  to = zeros(1, reps); th = zeros(1, reps);
  for r = 1:reps
    for who = {first, {'host', 'ours'}{1 + strcmp(first, 'host')}}
      if strcmp(who{1}, 'ours')
        tic; [rpC, ciC, vC] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB); to(r) = toc;
        if r == 1  % checked once, after the first call was timed
          Cs = spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)]);
          if S == 1, Cs = {Cs}; end
          if ~all(cellfun(@(c, a, b) isequal(c, a * b), Cs, As, Bs))
            error('octave_product_calls: bond1_product and A*B differ on %s with %d states', name, S);
          end
          clear Cs;
        end
        clear rpC ciC vC;
      else
        tic; C = cellfun(@mtimes, As, Bs, 'UniformOutput', false); th(r) = toc;
        clear C;
      end
    end
  end
  fprintf('TIMES %s\n', sprintf(' %.4f', [to th]));
end
