function r = fresh_calls(child, procs, reps)
%FRESH_CALLS  Ours against a reference as a user meets them: every call of fresh processes.
%   R = FRESH_CALLS(CHILD, PROCS, REPS) runs PROCS fresh octave-cli processes one after the
%   other, each on one thread (SPK_THREADS=1) with bench/ on its path, evaluating the Octave
%   text CHILD with FIRST replaced by 'ours' or 'host', alternating between the processes: the
%   side that goes first. CHILD must end in TIMED_PAIRS(FIRST, REPS, ...), which times REPS
%   interleaved pairs of calls and prints their times. R holds, in seconds:
%     ours, host   every call of each side, a row a process (first calls included);
%     first_ours, first_host   each side's first call of the processes where it went first;
%     parts        the reference's parts (PROCS x REPS x K) when TIMED_PAIRS timed any;
%     load         the load average (1, 5, 15 min) after the last process, as text.
%   Each side's figures: PRINT_CALLS.
  here = fileparts(mfilename('fullpath'));
  r = struct('ours', [], 'host', [], 'first_ours', [], 'first_host', [], 'parts', []);
  for p = 1:procs
    first = {'ours', 'host'}{1 + mod(p - 1, 2)};
    cmd = sprintf('SPK_THREADS=1 octave-cli --no-gui -q --eval "addpath(''%s''); %s" 2>&1', here, ...
                  strrep(child, 'FIRST', ['''' first '''']));
    [st, out] = system(cmd);
    line = regexp(out, 'TIMES ([^\n]*)', 'tokens', 'once');
    if st ~= 0 || isempty(line), error('fresh_calls: the process failed:\n%s\n%s', cmd, out); end
    t = sscanf(line{1}, '%f')';
    k = numel(t) / reps - 2;  % the reference's parts a call
    r.ours(p, :) = t(1:reps); r.host(p, :) = t(reps + 1:2 * reps);
    if k > 0, r.parts(p, :, :) = reshape(t(2 * reps + 1:end), 1, reps, k); end
    if strcmp(first, 'ours'), r.first_ours(end + 1) = t(1); else, r.first_host(end + 1) = t(reps + 1); end
  end
  r.load = load_average();
end
