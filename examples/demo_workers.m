function varargout = demo_workers(varargin)
%DEMO_WORKERS  One large product split by row blocks of A over host worker processes.
%   DEMO_WORKERS() computes C = A*B for random n-by-n A and B with 8 random entries a row
%   (n = 25000, 100000, 400000) in three ways and checks that they give identical arrays:
%     single    one call of BOND1_ROWPTR + BOND1_COLIDX (SPK_THREADS=1);
%     threads   the same calls with SPK_THREADS = 2, 4, 8 (the product passes' own threads);
%     procs     A's rows split into P blocks (P = 2, 4, 8), each block's rowptr rebased to
%               start at 1, every block multiplied by B in its own Octave process through
%               PARCELLFUN of the parallel package (pkg load parallel), the blocks stitched
%               back: row pointers by prefix sums, column indices concatenated.
%   When BOND1_PRODUCT is built, it runs the same three ways with one state of values.
%   It prints the fastest of REPS runs of each, the speed-up over the single call and, for
%   the processes, the time the workers spent in the kernels (the rest is moving arrays
%   between processes and stitching).
%
%   Options, as name, value pairs:
%     'sizes'    row counts n (default [25000 100000 400000])
%     'per_row'  entries a row of A and B (default 8)
%     'procs'    worker process counts (default [2 4 8])
%     'threads'  SPK_THREADS values (default [2 4 8])
%     'reps'     runs of each, the fastest counts (default 3)
%     'cluster'  true to run the blocks on a parallel-package server on this machine too
%                (NETCELLFUN over PCONNECT({'localhost'}), without TLS); default false.
%                It needs a server started beforehand in another process, as a user other
%                than root (octave-pserver refuses root), for example
%                  /usr/libexec/octave-pserver --octave-binary=$(command -v octave-cli) --no-auth
%                (PSERVER(STRUCT('use_tls', false)) of parallel 4.0.1 rejects its own options).
%     'nodes'    the cluster's server names (default {'localhost'})
%
%   OK = DEMO_WORKERS(...) is true when every result was identical to the single call.
  if nargin >= 1 && ischar(varargin{1}) && strcmp(varargin{1}, '-block')
    [varargout{1:4}] = block_product(varargin{2:end});  % a worker's call, see run_blocks
    return;
  end
  opts = struct('sizes', [25000 100000 400000], 'per_row', 8, 'procs', [2 4 8], ...
                'threads', [2 4 8], 'reps', 3, 'cluster', false, 'nodes', {{'localhost'}});
  for k = 1:2:numel(varargin)
    opts.(lower(varargin{k})) = varargin{k + 1};
  end
  setup_workers();
  pkg('load', 'parallel');
  old_threads = getenv('SPK_THREADS');
  cleanup = onCleanup(@() restore(old_threads));
  rand('seed', 3);  %#ok<RAND>
  modes = {'pattern', 'product'};
  fprintf('kernels from %s, %d hardware threads, fastest of %d runs\n', ...
          fileparts(which('bond1_rowptr')), nproc(), opts.reps);

  cluster = [];
  if opts.cluster
    try
      cluster = pconnect(opts.nodes, struct('use_tls', false));
      % The servers do not take the client's path: give them the kernels and this file.
      dirs = {fileparts(which('bond1_rowptr')), fileparts(which('spk_from_sparse')), ...
              fileparts(mfilename('fullpath'))};
      reval(sprintf('addpath(''%s''); ', dirs{:}), cluster);
      fprintf('cluster: connected to %s\n', strjoin(opts.nodes, ', '));
    catch err
      fprintf('cluster: no server reached (%s): skipped\n', err.message);
    end
  end

  ok = true;
  for n = opts.sizes
    k = opts.per_row;
    A.rp = int64((0:n)' * k + 1);
    A.ci = int64(randi(n, n * k, 1));
    B.rp = A.rp;
    B.ci = int64(randi(n, n * k, 1));
    A.v = 2 * rand(1, n * k) - 1;
    B.v = 2 * rand(1, n * k) - 1;
    m = int64(n);
    fprintf('\nn = %d: A and B %d x %d, %d entries a row (W1 shape)\n', n, n, n, k);
    for md = modes
      mode = md{1};
      setenv('SPK_THREADS', '1');
      [t1, ref] = best(opts.reps, @() whole(mode, n, m, A, B));
      nnzC = double(ref{1}(end) - 1);
      label = ternary(strcmp(mode, 'pattern'), 'bond1_rowptr + bond1_colidx', 'bond1_product');
      fprintf('  %s, nnz(C) = %d\n', label, nnzC);
      fprintf('    %-28s %8.3f s\n', 'single call, 1 thread', t1);
      for t = opts.threads
        setenv('SPK_THREADS', sprintf('%d', t));
        [tt, got] = best(opts.reps, @() whole(mode, n, m, A, B));
        same = isequal(got, ref);
        ok = ok && same;
        fprintf('    %-28s %8.3f s  x%.2f  %s\n', sprintf('SPK_THREADS=%d', t), tt, t1 / tt, ...
                pass(same));
      end
      setenv('SPK_THREADS', '1');
      for P = opts.procs
        [tp, got] = best(opts.reps, @() run_blocks(@(fun, varargin) parcellfun(P, fun, ...
                         varargin{:}, 'UniformOutput', false), P, mode, n, m, A, B));
        same = isequal(got(1:3), ref);
        ok = ok && same;
        fprintf('    %-28s %8.3f s  x%.2f  %s (kernels in the workers: %.3f s at most)\n', ...
                sprintf('parcellfun, %d processes', P), tp, t1 / tp, pass(same), got{4});
      end
      if ~isempty(cluster)
        P = max(opts.procs);
        try
          [tc, got] = best(1, @() run_blocks(@(fun, varargin) netcellfun(cluster, fun, ...
                           varargin{:}, 'UniformOutput', false), P, mode, n, m, A, B));
          same = isequal(got(1:3), ref);
          ok = ok && same;
          fprintf('    %-28s %8.3f s  x%.2f  %s (kernels in the workers: %.3f s at most)\n', ...
                  sprintf('netcellfun, %d blocks', P), tc, t1 / tc, pass(same), got{4});
        catch err
          fprintf('    netcellfun failed: %s\n', err.message);
          ok = false;
        end
      end
    end
  end
  if ~isempty(cluster)
    sclose(cluster);
  end
  parcellfun_set_nproc(0);   % ends the worker processes parcellfun started
  if ok
    fprintf('\nevery result identical to the single call: PASS\n');
  else
    fprintf('\nsome result differs from the single call: FAIL\n');
  end
  if nargout > 0
    varargout{1} = ok;
  end
end

function r = whole(mode, n, m, A, B)
% The whole product in one call (or one pair of calls).
  if strcmp(mode, 'pattern')
    rp = bond1_rowptr(int64(n), m, A.rp, A.ci, B.rp, B.ci);
    ci = bond1_colidx(int64(n), m, A.rp, A.ci, B.rp, B.ci, rp(end) - 1);
    r = {rp, ci, []};
  else
    [rp, ci, v] = bond1_product(int64(n), m, A.rp, A.ci, A.v, B.rp, B.ci, B.v);
    r = {rp, ci, v};
  end
end

function r = run_blocks(map, P, mode, n, m, A, B)
% A's rows in P blocks, each block's product in a worker, the blocks stitched back.
  edges = round(linspace(0, n, P + 1));
  rps = cell(1, P); cis = cell(1, P); vs = cell(1, P);
  for b = 1:P
    r0 = edges(b) + 1;
    r1 = edges(b + 1);
    lo = A.rp(r0);
    hi = A.rp(r1 + 1) - 1;
    rps{b} = A.rp(r0:r1 + 1) - lo + 1;          % rebased to start at 1
    cis{b} = A.ci(lo:hi);
    vs{b} = A.v(lo:hi);
  end
  fun = @(rp, ci, v) demo_workers('-block', mode, m, rp, ci, v, B.rp, B.ci, B.v);
  [rpC, ciC, vC, tk] = map(fun, rps, cis, vs);
  % Stitch: every block's row pointers shifted by the entries of the blocks before it.
  rp = zeros(n + 1, 1, 'int64');
  rp(1) = 1;
  at = 1;
  offset = int64(0);
  for b = 1:P
    nb = numel(rpC{b}) - 1;
    rp(at + 1:at + nb) = rpC{b}(2:end) + offset;
    offset = offset + rpC{b}(end) - 1;
    at = at + nb;
  end
  ci = vertcat(ciC{:});
  v = horzcat(vC{:});
  r = {rp, ci, v, max(cell2mat(tk(:)))};
end

function [rp, ci, v, t] = block_product(mode, m, rpA, ciA, vA, rpB, ciB, vB)
% One worker's block of rows of A times B, on one kernel thread.
  setenv('SPK_THREADS', '1');
  t0 = tic();
  nb = int64(numel(rpA) - 1);
  if strcmp(mode, 'pattern')
    rp = bond1_rowptr(nb, m, rpA, ciA, rpB, ciB);
    ci = bond1_colidx(nb, m, rpA, ciA, rpB, ciB, rp(end) - 1);
    v = [];
  else
    [rp, ci, v] = bond1_product(nb, m, rpA, ciA, vA, rpB, ciB, vB);
  end
  t = toc(t0);
end

function [tbest, r] = best(reps, f)
  tbest = Inf;
  for k = 1:reps
    t = tic();
    r = f();
    tbest = min(tbest, toc(t));
  end
end

function s = pass(ok)
  s = ternary(ok, 'PASS identical', 'FAIL differs');
end

function x = ternary(c, a, b)
  if c, x = a; else, x = b; end
end

function restore(v)
  if isempty(v)
    unsetenv('SPK_THREADS');
  else
    setenv('SPK_THREADS', v);
  end
end

function setup_workers()
  ensure_kernels();
  addpath(fileparts(mfilename('fullpath')));  % the workers call back into this file
end
