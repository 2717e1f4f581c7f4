function args = base_args(name)
%BASE_ARGS  The valid call of plug-in NAME that the cases of tests/cases/invalid_inputs.txt change.
  persistent bases
  if isempty(bases)
    bases = struct();
    rows = read_table('invalid_inputs.txt');
    for k = 1:numel(rows)
      head = strsplit(rows{k}{1}, ' ');
      if strcmp(head{1}, 'base'), bases.(head{2}) = rows{k}(2:end); end
    end
  end
  args = cellfun(@make_arg, bases.(name), 'UniformOutput', false);
end
