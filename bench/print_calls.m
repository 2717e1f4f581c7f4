function print_calls(label, r, names, thr)
%PRINT_CALLS  FRESH_CALLS's figures of one row: three lines, the reference's, ours, their ratios.
%   PRINT_CALLS(LABEL, R, NAMES) prints, after LABEL, for the reference (NAMES{1}) and for ours
%   (NAMES{2}): the first call of a fresh process (the worst of the processes where that side
%   went first), the median and the worst of all its calls (first calls included); then the
%   ratios reference / ours of the three (above 1 ours is faster) and R's load. THR (optional):
%   the threads ours ran on, printed after LABEL.
%   PRINT_CALLS() prints the header.
  if nargin == 0
    fprintf('%-14s %3s %-14s %8s %8s %8s   %s\n', 'work', 'thr', '', 'first', 'median', 'worst', 'load (1, 5, 15 min)');
    return;
  end
  if nargin < 4, thr = 1; end
  [fh, mh, wh] = figures(r.first_host, r.host);
  [fo, mo, wo] = figures(r.first_ours, r.ours);
  fprintf('%-14s %3d %-14s %8.3f %8.3f %8.3f\n', label, thr, names{1}, fh, mh, wh);
  fprintf('%-14s %3d %-14s %8.3f %8.3f %8.3f\n', label, thr, names{2}, fo, mo, wo);
  fprintf('%-14s %3d %-14s %8.2f %8.2f %8.2f   %s\n', label, thr, 'ratio', fh / fo, mh / mo, wh / wo, r.load);
end

function [f, m, w] = figures(first, all)
  f = max(first); m = median(all(:)); w = max(all(:));
end
