function octave_memory(moddir, procs)
%OCTAVE_MEMORY  The memory spk_mtimes's call makes, against the host's own A*B.
%   OCTAVE_MEMORY(MODDIR) times nothing: for W1, W2 and W3 (octave_workloads) it runs PROCS
%   (default 2) fresh octave-cli processes a way (spk_mtimes from the module folder MODDIR on 1
%   and on min(8, cores) threads, and the host's A*B), each making its workload, then reading
%   its resident memory, resetting its peak (proc_status), making C once and reading both again. It prints, in MB above the
%   resident memory before the call, the peak during the call and what stays after it with C
%   kept (the larger over the processes), and ours / the host's of each. Linux only.
  if nargin < 2, procs = 2; end
  here = fileparts(mfilename('fullpath'));
  moddir = make_absolute_filename(moddir);
  nt = min(8, nproc());
  fprintf('resident memory of one product, MB above the process before it (the larger of %d processes; load %s)\n', ...
          procs, load_average());
  fprintf('%-4s %-16s %9s %9s %12s %12s\n', 'work', 'way', 'peak', 'after', 'peak ratio', 'after ratio');
  ways = {{'A*B', 1, 'C = A * B;'}, {'spk_mtimes 1t', 1, 'C = spk_mtimes(A, B);'}, ...
          {sprintf('spk_mtimes %dt', nt), nt, 'C = spk_mtimes(A, B);'}};
  for k = 1:3
    mb = zeros(numel(ways), 2);
    for q = 1:numel(ways)
      [name, threads, call] = ways{q}{:};
      child = sprintf(['addpath(''%s''); addpath(''%s''); w = octave_workloads(%d); [~, ~, A, B] = w{%d}{:}; ' ...
                       'clear w; r0 = proc_status(''VmRSS''); proc_status(''reset''); %s ' ...
                       'printf(''MEM %%f %%f\\n'', proc_status(''VmHWM'') - r0, proc_status(''VmRSS'') - r0);'], ...
                      here, moddir, k, k, call);
      for p = 1:procs
        cmd = sprintf('SPK_THREADS=%d octave-cli --no-gui -q --eval "%s" 2>&1', threads, child);
        [st, out] = system(cmd);
        line = regexp(out, 'MEM ([^\n]*)', 'tokens', 'once');
        if st ~= 0 || isempty(line), error('octave_memory: the process failed:\n%s\n%s', cmd, out); end
        mb(q, :) = max(mb(q, :), sscanf(line{1}, '%f')');
      end
    end
    for q = 1:numel(ways)
      fprintf('%-4s %-16s %9.0f %9.0f %12.2f %12.2f\n', sprintf('W%d', k), ways{q}{1}, mb(q, 1), mb(q, 2), ...
              mb(q, 1) / mb(1, 1), mb(q, 2) / mb(1, 2));
    end
  end
end
