function timed_pairs(first, reps, ours, host, varargin)
%TIMED_PAIRS  One fresh process's calls for FRESH_CALLS: REPS interleaved pairs, times printed.
%   TIMED_PAIRS(FIRST, REPS, OURS, HOST) calls OURS() and HOST() REPS times each, alternating,
%   FIRST ('ours' or 'host') going first, each result dropped before the next call, and prints
%   one line 'TIMES t_ours(1..REPS) t_host(1..REPS)' in seconds.
%   TIMED_PAIRS(..., 'check', F): F(X) is called with the result X of OURS's first call, after
%   it was timed (an error there fails the run).
%   TIMED_PAIRS(..., 'parts', K): HOST returns [X, P] with P 1-by-K times of its own parts, which
%   the line ends with (a call's K parts after another's).
  o = struct('check', [], 'parts', 0);
  for k = 1:2:numel(varargin), o.(varargin{k}) = varargin{k + 1}; end
  to = zeros(1, reps); th = zeros(1, reps); tp = zeros(reps, o.parts);
  order = {first, {'host', 'ours'}{1 + strcmp(first, 'host')}};
  for r = 1:reps
    for who = order
      if strcmp(who{1}, 'ours')
        tic; x = ours(); to(r) = toc;
        if r == 1 && ~isempty(o.check), o.check(x); end
      elseif o.parts > 0
        tic; [x, p] = host(); th(r) = toc; tp(r, :) = p;
      else
        tic; x = host(); th(r) = toc;
      end
      clear x;
    end
  end
  fprintf('TIMES %s\n', sprintf(' %.4f', [to th tp(:)']));
end
