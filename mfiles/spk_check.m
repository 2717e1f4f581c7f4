function [ok, msg] = spk_check(rowptr, colidx, varargin)
%SPK_CHECK  Check a compressed-row layout in full and name its first fault.
%   OK = SPK_CHECK(ROWPTR, COLIDX) is true when ROWPTR and COLIDX form a compressed-row
%   layout as the plug-ins take it: int64 or uint64 arrays, ROWPTR(1) = 1, pointers that
%   never decrease, ROWPTR(end) = size(COLIDX, 1) + 1, every index at least 1.
%   OK = SPK_CHECK(ROWPTR, COLIDX, VALS) also asks one column of VALS a stored entry.
%   [OK, MSG] = SPK_CHECK(...) gives the first fault as MSG ('' when OK), e.g.
%     input 1 (rowptr): entry 3 holds 2, below entry 2 (3): pointers must not decrease.
%   SPK_CHECK(...) with no output raises "spk:check:invalidLayout" with MSG when the layout
%   fails, and returns nothing when it holds.
%
%   Options, by name after the arrays:
%     'ncols', M   the extent of each index column (a scalar for one index column, or one
%                  extent a column): every index of column c lies in 1..M(c)
%     'nrows', N   ROWPTR has N+1 elements
%     'sorted', TF the tuples of every row strictly increase (index column 1 first), as
%                  SPK_SORTROWS leaves them, with no repeats
%   A wrong option raises "spk:check:invalidInput".
%
%   The plug-ins check only what would make them read or write outside an array; SPK_CHECK
%   is the whole rule, for layouts made by hand or by M code before they are passed on.
%
%   Example:
%     [ok, msg] = spk_check(int64([1; 3; 2]), int64([1; 2]))
%     % ok = false, msg = 'input 1 (rowptr): entry 3 holds 2, below entry 2 (3): ...'
%
%   See also SPK_SORTROWS, SPK_FROM_SPARSE.
  if nargin < 2
    error('spk:nInput', 'Usage: [ok, msg] = spk_check(rowptr, colidx[, vals][, name, value ...])');
  end
  vals = [];
  rest = varargin;
  if ~isempty(rest) && ~ischar(rest{1})
    vals = rest{1};
    rest = rest(2:end);
  end
  ncols = []; nrows = []; sorted = false;
  if mod(numel(rest), 2) ~= 0
    error('spk:check:invalidInput', 'options come in name, value pairs (''ncols'', ''nrows'', ''sorted'').');
  end
  for k = 1:2:numel(rest)
    name = rest{k};
    if ~ischar(name)
      error('spk:check:invalidInput', 'option %d: a name is a char array (''ncols'', ''nrows'', ''sorted'').', (k + 1) / 2);
    end
    switch lower(name)
      case 'ncols'
        ncols = rest{k + 1};
      case 'nrows'
        nrows = rest{k + 1};
        if isempty(nrows)
          error('spk:check:invalidInput', 'option ''nrows'': a numeric scalar, not an empty array.');
        end
      case 'sorted'
        sorted = rest{k + 1};
        if ~((islogical(sorted) || isnumeric(sorted)) && isscalar(sorted))
          error('spk:check:invalidInput', 'option ''sorted'': true or false.');
        end
      otherwise
        error('spk:check:invalidInput', 'unknown option ''%s'' (''ncols'', ''nrows'', ''sorted'').', name);
    end
  end
  if isscalar(ncols) && size(colidx, 2) > 1
    ncols = repmat(ncols, 1, size(colidx, 2));
  end
  try
    spk_check_layout(rowptr, colidx, vals, ncols, logical(sorted), nrows);
    ok = true;
    msg = '';
  catch err
    if ~strcmp(err.identifier, 'spk:check:invalidLayout')
      rethrow(err);
    end
    ok = false;
    msg = regexprep(err.message, '^spk_check_layout: ', '');
  end
  if nargout == 0
    if ~ok
      error('spk:check:invalidLayout', '%s', msg);
    end
    clear ok;
  end
end

%!test
%! assert (spk_check (int64 ([1; 3; 4]), int64 ([2; 1; 1])));
%! [ok, msg] = spk_check (int64 ([1; 3; 4]), int64 ([2; 1; 1]), 'sorted', true);
%! assert (~ok);
%! assert (msg, 'input 2 (colidx): entries 1 and 2 of row 1 are not in increasing order.');
%!error id=spk:check:invalidLayout spk_check (int64 ([1; 3; 2]), int64 ([1; 2]))
%!error id=spk:check:invalidInput spk_check (int64 ([1; 2]), int64 (1), 'width', 3)
%!demo
%! [ok, msg] = spk_check (int64 ([1; 3; 2]), int64 ([1; 2]))
