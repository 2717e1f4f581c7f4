function rows = read_table(name)
%READ_TABLE  The rows of a table of tests/cases (NAME, e.g. 'counts.txt'), fields split at " | ".
%   ROWS is a cell array with one cell array of trimmed fields per line; comments and blank
%   lines are skipped.
  here = fileparts(mfilename('fullpath'));
  lines = strsplit(fileread(fullfile(here, '..', 'cases', name)), "\n");
  rows = {};
  for k = 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || line(1) == '#', continue; end
    rows{end+1} = strtrim(strsplit(line, ' | ')); %#ok<AGROW>
  end
end
