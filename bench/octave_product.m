function octave_product(reps)
%OCTAVE_PRODUCT  bond1_product against the host's A*B on three workloads, one and four states.
%   OCTAVE_PRODUCT(REPS) times each call REPS times (default 3) and keeps the fastest: the
%   plug-in on the compressed-row arrays (conversion outside its timing, reported apart), the
%   host's A*B on its sparse matrices. Needs bond1_product and mfiles/ on the path.
  if nargin < 1, reps = 3; end
  rand('seed', 1); randn('seed', 1);
  w = workloads();
  fprintf('%-4s %3s %10s %10s %7s %10s %10s\n', 'work', 'S', 'plug-in s', 'A*B s', 'ratio', 'from s', 'to s');
  for k = 1:numel(w)
    [A, B] = w{k}{2:3};
    for S = [1 4]
      As = states(A, S); Bs = states(B, S);
      tic; [rpA, ciA, vA] = spk_from_sparse(As); [rpB, ciB, vB] = spk_from_sparse(Bs); t_from = toc;
      n = int64(rows(A)); m = int64(columns(B));
      t_ours = inf;
      for r = 1:reps
        tic; [rpC, ciC, vC] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB); t_ours = min(t_ours, toc);
      end
      t_host = inf;
      for r = 1:reps
        tic; for s = 1:S, C = As{s} * Bs{s}; end; t_host = min(t_host, toc);
      end
      tic; Cs = spk_to_sparse(rpC, ciC, vC, [rows(A) columns(B)]); t_to = toc;
      fprintf('%-4s %3d %10.4f %10.4f %7.2f %10.4f %10.4f\n', w{k}{1}, S, t_ours, t_host, t_host / t_ours, ...
              t_from, t_to);
      clear Cs C vC ciC rpC;
    end
  end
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

% S states of one pattern: X with its values scaled by 1, 2, ... (a cell array of S matrices).
function Xs = states(X, S)
  Xs = cell(1, S);
  for s = 1:S, Xs{s} = X * s; end
end
