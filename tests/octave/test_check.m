function tests = test_check()
%TEST_CHECK  spk_check: the verdict, the message and the error of every layout fault.
%   The fault table is tests/cases/invalid_inputs.txt's (spk_check_layout, run there through
%   test_invalid_inputs); here the forms a user calls: ok, [ok, msg], no output, options by name.
  if exist('spk_check', 'file') ~= 2
    here = fileparts(mfilename('fullpath'));
    addpath(fullfile(here, '..', '..', 'mfiles'));
  end
  tests = {
    'layouts that hold', @valid_layouts
    'faults: false, the message, and the error with no output', @fault_table
    'options by name and their refusals', @option_errors
  };
end

function valid_layouts()
  rp = int64([1; 3; 3; 4]); ci = int64([1 2; 2 1; 2 2]);
  cases = {
    {rp, ci}
    {rp, ci, [1 2 3]}
    {rp, ci, zeros(0, 3), 'sorted', true, 'ncols', [2 2], 'nrows', 3}
    {int64(1), zeros(0, 2, 'int64'), 'sorted', true, 'nrows', 0}
    {uint64([1; 3]), uint64([3; 1]), 'ncols', 3}   % unsorted, not asked
    {int64([1; 3]), int64([1; 3]), 'ncols', 3, 'sorted', 1}
  };
  for k = 1:numel(cases)
    [ok, msg] = spk_check(cases{k}{:});
    if ~ok || ~isempty(msg) || ~islogical(ok)
      error('test:mismatch', 'case %d: %d "%s"', k, ok, msg);
    end
    spk_check(cases{k}{:});   % no output: no error
  end
end

function fault_table()
  rp = int64([1; 3; 3; 4]); ci = int64([1 2; 2 1; 2 2]);
  % {arguments, message}
  cases = {
    {{int64([1; 3; 2; 4]), ci}, 'input 1 (rowptr): entry 3 holds 2, below entry 2 (3): pointers must not decrease.'}
    {{int64([2; 3; 3; 4]), ci}, 'input 1 (rowptr): entry 1 holds 2, must be 1: rows start at entry 1.'}
    {{int64([1; 3; 3; 3]), ci}, 'input 1 (rowptr): entry 4 holds 3, must be 4: one past the entries of colidx.'}
    {{rp, ci, 'nrows', 2}, 'input 1 (rowptr): has 4 elements, needs 3 (nrows+1).'}
    {{rp, ci, 'ncols', 1}, 'input 2 (colidx): entry (2, 1) holds 2, outside 1..1 (the extent of index column 1).'}
    {{rp, ci, 'ncols', [2 1]}, 'input 2 (colidx): entry (1, 2) holds 2, outside 1..1 (the extent of index column 2).'}
    {{rp, int64([1 2; 2 0; 2 2])}, 'input 2 (colidx): entry (2, 2) holds 0: indices start at 1.'}
    {{rp, int64([2 1; 1 2; 2 2]), 'sorted', true}, 'input 2 (colidx): entries 1 and 2 of row 1 are not in increasing order (tuples, index column 1 first).'}
    {{rp, ci, [1 2]}, 'input 3 (vals): has 2 columns, needs 3 (one per entry).'}
    {{rp, double(ci)}, 'input 2 (colidx): must be an int64 or uint64 array, not a double array.'}
  };
  for k = 1:numel(cases)
    [args, text] = cases{k}{:};
    [ok, msg] = spk_check(args{:});
    if ok || ~strcmp(msg, text)
      error('test:mismatch', 'case %d: %d "%s", expected "%s"', k, ok, msg, text);
    end
    if spk_check(args{:}), error('test:mismatch', 'case %d: true', k); end
    expect_error(@() spk_check(args{:}), 'spk:check:invalidLayout', text);
  end
end

function option_errors()
  rp = int64([1; 2]); ci = int64(1);
  cases = {
    {rp, ci, 'width', 3}
    {rp, ci, 'sorted'}
    {rp, ci, 3, 'sorted', [true true]}
    {rp, ci, 'nrows', []}
    {rp, ci, 'nrows', -1}
    {rp, ci, 'ncols', [1 2]}
  };
  for k = 1:numel(cases)
    expect_error(@() spk_check(cases{k}{:}), 'spk:check:invalidInput', '.');
  end
  expect_error(@() spk_check(rp), 'spk:nInput', 'value ...])');
end
