function tests = test_counts()
%TEST_COUNTS  Every plug-in's count errors (tests/cases/counts.txt) in the host: too few or too many
%   inputs, too many outputs, both (the input count wins), before any argument is read; and
%   every output count it allows, none included, on the valid call of the plug-in that the cases
%   of invalid_inputs.txt start from.
  tests = {
    'count errors, inputs first', @count_errors
    'every allowed output count', @output_counts
  };
end

function count_errors()
  rows = read_table('counts.txt');
  for k = 1:numel(rows)
    [name, in, out, in_id, in_text, out_id, out_text] = rows{k}{:};
    [lo, in] = input_counts(in); out = str2double(out);
    f = str2func(name);
    % inputs, outputs, and whether the input count is the error
    cases = [lo-1 1 1; in+1 1 1; lo-1 out 1; in+1 out 1; in out+1 0; in out+2 0; lo-1 out+1 1; ...
             in+1 out+1 1; lo-1 out+2 1; 0 1 1; lo out+1 0];
    cases = cases(cases(:, 1) >= 0, :);
    for valid = [true false]
      if valid, args = base_args(name); else, args = repmat({ones(2, 2)}, 1, in); end
      args(end+1:in+1) = {1};
      for c = 1:size(cases, 1)
        call = @() with_outputs(f, args(1:cases(c, 1)), cases(c, 2));
        what = sprintf('%s with %d inputs, %d outputs', name, cases(c, 1), cases(c, 2));
        try
          if cases(c, 3), expect_error(call, in_id, in_text); else, expect_error(call, out_id, out_text); end
        catch err
          error('test:mismatch', '%s: %s', what, err.message);
        end
      end
    end
  end
end

function output_counts()
  rows = read_table('counts.txt');
  for k = 1:numel(rows)
    name = rows{k}{1};
    f = str2func(name);
    args = base_args(name);
    [~, in] = input_counts(rows{k}{2});
    expect_equal(numel(args), in, [name ', inputs of the base']);
    first = f(args{:});
    f(args{:});
    expect_equal(ans, first, [name ', no output requested']); %#ok<NOANS>
    for n = 2:str2double(rows{k}{3})
      out = with_outputs(f, args, n);
      expect_equal(out{1}, first, sprintf('%s, first of %d outputs', name, n));
    end
  end
end

% A count, or fewest-most.
function [lo, hi] = input_counts(field)
  parts = str2double(strsplit(field, '-'));
  lo = parts(1); hi = parts(end);
end

function out = with_outputs(f, args, n)
  out = cell(1, n);
  [out{:}] = f(args{:});
end
