function tests = test_invalid_inputs()
%TEST_INVALID_INPUTS  The table of tests/cases/invalid_inputs.txt in the host: every argument that
%   would make a plug-in read or write outside an array, refused with its message.
  tests = {
    'invalid inputs', @invalid_inputs
  };
end

function invalid_inputs()
  rows = read_table('invalid_inputs.txt');
  n = 0;
  for k = 1:numel(rows)
    head = strsplit(rows{k}{1}, ' ');
    if ~strcmp(head{1}, 'case'), continue; end   % base lines, and host lines Octave cannot make
    name = head{2};
    args = base_args(name);
    for j = 4:numel(rows{k})
      [input, arg] = strtok(rows{k}{j}, '=');
      args{str2double(input)} = make_arg(arg(2:end));
    end
    f = str2func(name);
    try
      expect_error(@() f(args{:}), rows{k}{2}, rows{k}{3});
    catch err
      error('test:mismatch', '%s, case "%s": %s', name, rows{k}{3}, err.message);
    end
    n = n + 1;
  end
  if n == 0, error('test:mismatch', 'no case read'); end
end
