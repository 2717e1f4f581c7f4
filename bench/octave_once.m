function octave_once(dir_before, dir_after, reps)
%OCTAVE_ONCE  bond1_product of two module folders, and bond1_pattern against bond1_rowptr+bond1_colidx.
%   OCTAVE_ONCE(BEFORE, AFTER, REPS) prints medians of REPS calls (default 7) on W1-W3 at
%   SPK_THREADS 1 and 8, with the load; BEFORE and AFTER are module folders (.oct or .mex).
  if nargin < 3, reps = 7; end
  rand('seed', 1);
  w = workloads();
  for k = 1:numel(w)
    [A, B] = w{k}{2:3};
    addpath(dir_after);
    [rpA, ciA, vA] = spk_from_sparse(A); [rpB, ciB, vB] = spk_from_sparse(B);
    rmpath(dir_after);
    n = int64(rows(A)); m = int64(columns(B));
    for th = {'1', '8'}
      setenv('SPK_THREADS', th{1});
      t = zeros(reps, 4);
      addpath(dir_before);
      for r = 1:reps, tic; [rp0, ci0, v0] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB); t(r, 1) = toc; end
      clear rp0 ci0 v0;
      for r = 1:reps
        tic; rp = bond1_rowptr(n, m, rpA, ciA, rpB, ciB); ci = bond1_colidx(n, m, rpA, ciA, rpB, ciB, double(rp(end) - 1)); t(r, 3) = toc;
      end
      rmpath(dir_before);
      addpath(dir_after);
      for r = 1:reps, tic; [rp1, ci1, v1] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB); t(r, 2) = toc; end
      for r = 1:reps, tic; [rq, cq] = bond1_pattern(n, m, rpA, ciA, rpB, ciB); t(r, 4) = toc; end
      ok = isequal(rq, rp) && isequal(cq, ci);
      rmpath(dir_after);
      [~, up] = system('uptime'); up = strtrim(up(strfind(up, 'load'):end));
      md = median(t);
      fprintf('%s T=%s product before %.4f after %.4f (%.2fx) | rowptr+colidx %.4f pattern %.4f (%.2fx) eq=%d | %s\n', ...
              w{k}{1}, th{1}, md(1), md(2), md(1) / md(2), md(3), md(4), md(3) / md(4), ok, up);
      clear rp1 ci1 v1 rq cq rp ci;
    end
  end
  setenv('SPK_THREADS', '');
end

function w = workloads()
  n = 200000;
  A1 = sparse(repelem((1:n)', 8), randi(n, 8 * n, 1), rand(8 * n, 1), n, n);
  g = 700;
  T = spdiags(repmat([-1 2 -1], g, 1), -1:1, g, g);
  L = kron(speye(g), T) + kron(T, speye(g));
  A3 = sparse(repelem((1:20000)', 50), randi(2000, 50 * 20000, 1), rand(50 * 20000, 1), 20000, 2000);
  B3 = sparse(repelem((1:2000)', 50), randi(2000, 50 * 2000, 1), rand(50 * 2000, 1), 2000, 2000);
  w = {{'W1', A1, A1}, {'W2', L, L}, {'W3', A3, B3}};
end
