function octave_row_threads(moddir)
%OCTAVE_ROW_THREADS  lscale and pickslice on one thread and on 8 (SPK_THREADS): first, median and worst of 7.
%   OCTAVE_ROW_THREADS(MODDIR) puts the module folder MODDIR on the path and times lscale of a
%   4000 x 5000 matrix and pickslice of 10^6 rows of 8 entries listed in random order; the first
%   call of each on one thread is the first in this process.
  addpath(moddir);
  A = rand(4000, 5000); v = rand(4000, 1);
  n = 1000000; rp = int64(1:8:8*n+1)'; ci = int64(randi(1e5, 8*n, 1)); vv = rand(1, 8*n);
  pick = int64(randperm(n))';
  old = getenv('SPK_THREADS');
  for t = [1 8]
    setenv('SPK_THREADS', sprintf('%d', t));
    ts = zeros(1, 7); tg = ts;
    for r = 1:7
      tic; C = lscale(A, v); ts(r) = toc; clear C;
      tic; [a, b, c] = pickslice(rp, ci, vv, [], pick); tg(r) = toc; clear a b c;
    end
    fprintf('%d threads (load %s): lscale first %.4f median %.4f worst %.4f; pickslice first %.4f median %.4f worst %.4f\n', ...
            t, load_average(), ts(1), median(ts), max(ts), tg(1), median(tg), max(tg));
  end
  setenv('SPK_THREADS', old);
end
