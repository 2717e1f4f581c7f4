function tests = test_value_kinds()
%TEST_VALUE_KINDS  Every kind of value the host can pass, at every input of every compiled
%   function (the valid calls of tests/cases/invalid_inputs.txt with one input replaced).
%   Octave keeps ranges, diagonal and permutation matrices and the indices of find in forms of
%   its own: each must give what the plain array it stands for gives (the same outputs, or the
%   same error). Every other class and shape must give a result or an error with an identifier
%   of the function's own; a crash ends the suite.
  tests = {
    'special forms read as the arrays they stand for', @special_forms
    'every class and shape at every input', @every_kind
  };
end

function special_forms()
  [~, ~, p] = lu(magic(3));
  specials = {1:3, 0.5:0.5:2, 3:-1:1, -3:-1, 1:0, eye(2), 2*eye(3), eye(2)(:,1), eye(2,3), ...
              eye(0), eye(3)(:,[2 1 3]), p, find([1 0 1]), find([1; 0; 1]), single(eye(2)), ...
              1i*eye(2), single(1i)*eye(2), {eye(2), 2*eye(2)}, {1:2}};
  n = 0;
  for f = functions()
    name = f{1};
    base = base_args(name);
    for k = 1:numel(base)
      for v = [specials, stand_ins(base{k})]
        args = base;
        args{k} = v{1};
        plain_args = base;
        plain_args{k} = plain(v{1});
        [out, err] = outcome(name, args);
        [want, want_err] = outcome(name, plain_args);
        where = sprintf('%s, input %d = %s', name, k, disp_kind(v{1}));
        if ~strcmp(err, want_err)
          error('test:mismatch', '%s: "%s", with the plain array "%s"', where, err, want_err);
        end
        if isempty(err) && ~same_outputs(name, out, want)
          error('test:mismatch', '%s: outputs differ from those of the plain array', where);
        end
        n = n + 1;
      end
    end
  end
  if n < 100, error('test:mismatch', 'only %d calls made', n); end
end

% The base argument itself in a special form, where it has one: a row of equally spaced values
% as a range, a matrix as a diagonal one of its shape (a call that gives a result, not an error).
function v = stand_ins(a)
  v = {};
  if ~isa(a, 'double') || issparse(a) || ~isreal(a) || ndims(a) > 2, return; end
  if rows(a) == 1 && numel(a) >= 2 && all(diff(a, 2) == 0)
    v{end+1} = a(1):(a(2) - a(1)):a(end);
  end
  if numel(a) >= 2, v{end+1} = eye(size(a)); end
end

function every_kind()
  kinds = {true, logical([1 0 1]), 'ab', ['ab'; 'cd'], single(2), single([1 2 3]), ...
           int8(2), uint8([1 3]), int16(-1), uint16(2), int32([1; 2]), uint32(3), ...
           int64(-1), uint64(2)^63 + 5, int8(1):int8(3), (1:3) > 1, 2 + 1i, [1 2] + 1i, ...
           int64(2) + 0i, sparse(2), sparse([1 0 2]), speye(2), sparse(true), sparse(1i), ...
           [], zeros(0, 3), zeros(3, 0), zeros(1, 0, 'int64'), zeros(2, 2, 2), ...
           ones(2, 1, 2, 'int64'), {}, {1, 2}, {speye(2), 'a'}, cell(1, 2), struct(), ...
           struct('a', {1, 2}), @sin, NaN, Inf, -Inf, -1, 0.5, 1e300, int64(0)};
  n = 0;
  for f = functions()
    name = f{1};
    base = base_args(name);
    for k = 1:numel(base)
      for v = kinds
        args = base;
        args{k} = v{1};
        [~, err] = outcome(name, args);
        if ~isempty(err) && ~own_error(err)
          error('test:mismatch', '%s, input %d = %s: error "%s"', name, k, disp_kind(v{1}), err);
        end
        n = n + 1;
      end
    end
  end
  if n < 100, error('test:mismatch', 'only %d calls made', n); end
end

% The names of the functions with a valid call in the table.
function names = functions()
  names = {};
  for r = read_table('invalid_inputs.txt')
    head = strsplit(r{1}{1}, ' ');
    if strcmp(head{1}, 'base'), names{end+1} = head{2}; end %#ok<AGROW>
  end
end

% The outputs of a call with as many as the function gives, or its error as "identifier: message".
function [out, err] = outcome(name, args)
  persistent most
  if isempty(most)
    most = struct();
    for r = read_table('counts.txt')
      most.(r{1}{1}) = str2double(r{1}{3});
    end
  end
  out = cell(1, most.(name));
  err = '';
  try
    [out{:}] = feval(name, args{:});
  catch e
    err = [e.identifier ': ' e.message];
  end
end

function ok = own_error(err)
  ok = (strncmp(err, 'MATLAB:', 7) || strncmp(err, 'spk:', 4)) && ~strncmp(err, 'MATLAB:: ', 9);
  ok = ok || strncmp(err, 'Octave:bad-alloc', 16);   % the host's own, for an array it cannot make
end

% The plain array a value stands for: indexing makes a full array of the value's class.
function a = plain(v)
  if iscell(v)
    a = cellfun(@plain, v, 'UniformOutput', false);
  else
    a = reshape(v(:), size(v));
  end
end

% The same outputs, class, sparsity and values alike. spk_mtimes makes a sparse product of a
% diagonal or permutation matrix where the host does (the help's rule): its values are compared.
function same = same_outputs(name, out, want)
  same = true;
  for j = 1:numel(out)
    a = out{j}; b = want{j};
    if iscell(a) && iscell(b) && isequal(size(a), size(b))
      same = same && same_outputs(name, a, b);
    elseif strcmp(name, 'spk_mtimes')
      same = same && isequaln(full(a), full(b)) && strcmp(class(a), class(b));
    else
      same = same && strcmp(class(a), class(b)) && issparse(a) == issparse(b) && isequaln(a, b);
    end
  end
end

function s = disp_kind(v)
  s = sprintf('%s %s %s', typeinfo(v), class(v), mat2str(size(v)));
end
