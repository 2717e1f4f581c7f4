function octave_ratios(moddir)
%OCTAVE_RATIOS  Each row plug-in against the vectorised code a user would otherwise write (the
%   products against the host's own are octave_product's).
%   OCTAVE_RATIOS(MODDIR) first puts the module folder MODDIR on the path: build/octave for the
%   .mex modules, build/octave-native for Octave-native .oct modules. Without MODDIR the modules
%   must already be on the path. From the repository root:
%     octave-cli --eval "addpath('bench'); octave_ratios('build/octave')"
%   Prints, of 7 calls of each, the plug-in's and the vectorised code's interleaved, the first
%   call in this process, the median and the worst, and the ratio of each (vectorised time /
%   plug-in time; above 1 the plug-in is faster), with the load. A plug-in missing from the
%   folder is skipped.
  if nargin >= 1
    if ~exist(moddir, 'dir')
      error('octave_ratios: no module folder %s (build it first)', moddir);
    end
    addpath(moddir);
  end
  fprintf('modules: %s (load %s)\n', fileparts(which('bond1_rowptr')), load_average());
  fprintf('%-28s %26s   %26s   %s\n', '', 'plug-in first/median/worst ms', 'vectorised first/median/worst ms', ...
          'ratio first/median/worst');
  reps = 7;
  rand('seed', 1); %#ok<RAND>

  % A tensor of 200 000 rows of 4..12 entries, 3 index columns, 2 states.
  R = 200000; k = 3; S = 2;
  counts = randi([4 12], R, 1);
  rp = int64(cumsum([1; counts])); nnz = sum(counts);
  ci = int64(randi(R, nnz, k)); v = rand(S, nnz);
  pick = int64(randperm(R, R / 2));
  order = int64(randperm(R));
  report('pickslice, half the rows', reps, @() pickslice(rp, ci, v, [], pick), ...
         @() gather_by_indexing(rp, ci, v, pick));
  report('reindex, a permutation', reps, @() reindex(rp, ci, v, int64(R), order), ...
         @() gather_by_indexing(rp, ci, v, order));

  A = rand(2000, 2000); w = rand(2000, 1);
  report('lscale 2000 x 2000', reps, @() lscale(A, w), @() A .* w(:));
  report('rscale 2000 x 2000', reps, @() rscale(A, w), @() A .* w(:)');

  % A gap-free grid of 100 000 rows and 8 blocks of 0..16 entries.
  nblk = 8; rows = 100000;
  lens = randi([0 16], rows, nblk);
  ends = reshape(cumsum(reshape(lens', [], 1)), nblk, rows)' + 1;
  grid = int64([[1; ends(1:end-1, end)], ends]);
  L = double(grid(end, end)) - 1;
  report('spanlabel 100 000 x 9', reps, @() spanlabel(grid, L), @() labels_by_repelem(grid));

  % A's values by product term: A 200 000 x 8 random entries with 4 states, B rows of 0..8
  % entries: every value column repeated once per entry of the B row its entry selects.
  nA = 200000; per = 8; S = 4;
  rpA = int64((0:nA)' * per + 1); ciA = int64(randi(nA, nA * per, 1)); vA = rand(S, nA * per);
  lensB = randi([0 8], nA, 1); rpB = int64(cumsum([1; lensB]));
  lens = lensB(double(ciA)); terms = zeros(sum(lens), 0);
  report('bond1_vals, 4 states', reps, ...
         @() bond1_vals(int64(nA), 0, rpA, ciA, vA, rpB, [], [], [], terms, int64(S), 0), ...
         @() vals_by_repelem(vA, lens));

end

function t = vals_by_repelem(v, lens)
  keep = lens > 0;  % Octave's repelem refuses zero counts
  t = v(:, repelem(find(keep), lens(keep)));
end

function ok = have(name)
  ok = any(exist(name) == [2 3]) && ~isempty(regexp(which(name), '\.(mex|oct)$', 'once'));
end

function [rpo, cio, vo] = gather_by_indexing(rp, ci, v, pick)
  % What the caller writes without the plug-in: the entry positions by repelem and cumsum.
  starts = double(rp(pick(:))); lens = double(rp(pick(:) + 1)) - starts;
  offsets = cumsum([0; lens(1:end-1)]);
  idx = repelem(starts - offsets, lens) + (0:sum(lens) - 1)';
  rpo = int64(cumsum([1; lens]));
  cio = ci(idx, :);
  vo = v(:, idx);
end

function labels = labels_by_repelem(grid)
  lens = double(diff(grid, 1, 2));
  blocks = repmat(1:size(lens, 2), size(lens, 1), 1);
  blocks = reshape(blocks', [], 1); lens = reshape(lens', [], 1);
  keep = lens > 0;  % Octave's repelem refuses zero counts
  labels = int64(repelem(blocks(keep), lens(keep)));
end

function report(name, reps, plugin, vectorised)
  fn = regexp(func2str(plugin), '^@\(\)\s*(\w+)', 'tokens', 'once');
  if ~isempty(fn) && ~have(fn{1})
    fprintf('%-28s skipped: %s is not in the module folder\n', name, fn{1});
    return;
  end
  tp = zeros(1, reps); tv = zeros(1, reps);
  for r = 1:reps  % interleaved, each output freed before the next call
    tic; x = plugin(); tp(r) = toc; clear x;
    tic; x = vectorised(); tv(r) = toc; clear x;
  end
  p = [tp(1) median(tp) max(tp)]; v = [tv(1) median(tv) max(tv)];
  fprintf('%-28s %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f     %5.2f %5.2f %5.2f\n', name, 1e3 * p, 1e3 * v, v ./ p);
end
