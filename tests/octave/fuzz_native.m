function unexpected = fuzz_native(moddir, seconds, seed, verbose)
%FUZZ_NATIVE  Random calls of every plug-in module in MODDIR for SECONDS, from random SEED.
%   UNEXPECTED = FUZZ_NATIVE(MODDIR, SECONDS, SEED) calls the plug-ins of MODDIR (its .oct and
%   .mex files) with random argument counts, output counts, classes (double, single, int8 ..
%   uint64, logical, char, cell, struct, function handle, sparse, complex, and Octave's own
%   forms: ranges, diagonal and permutation matrices, the indices of find), shapes (empty,
%   scalars, vectors, matrices, 3-D, and empty arrays with a huge extent such as
%   zeros(2^40, 0, 'int64')) and values (small and edge integers, NaN, Inf, fractions), half of
%   them variations of the plug-in's valid call (base_args, beside this file). Every call must
%   return or raise an error whose identifier starts with "MATLAB:" ("spk:" for what the
%   project adds beside the fourteen), or the host's out-of-memory
%   error ("Octave:bad-alloc", or no identifier and an "out of memory" text); a crash ends
%   Octave. Prints "N calls, K errors, U unexpected" and returns U.
%   FUZZ_NATIVE(..., true) prints every call before making it, to find the one that crashes
%   (the same SEED makes the same calls).
%
%   octave-cli --eval "addpath('tests/octave'); exit(fuzz_native('build/octave-native', 60, 1) > 0)"
  if nargin < 2, seconds = 60; end
  if nargin < 3, seed = 1; end
  if nargin < 4, verbose = false; end
  addpath(moddir);
  files = [dir(fullfile(moddir, '*.oct')); dir(fullfile(moddir, '*.mex'))];
  if isempty(files), error('fuzz_native:nomodules', 'no plug-in module in %s', moddir); end
  names = cell(1, numel(files));
  for k = 1:numel(files)
    [~, names{k}] = fileparts(files(k).name);
  end
  names = unique(names);
  bases = cell(size(names));
  for k = 1:numel(names)
    try
      bases{k} = base_args(names{k});
    catch
      bases{k} = {};    % a plug-in without a valid call in the table: random calls only
    end
  end

  rand('seed', seed); randn('seed', seed);   % the legacy generators: one seed, one sequence
  ncalls = 0; nerrors = 0; unexpected = 0;
  start = tic;
  while toc(start) < seconds
    for k = 1:numel(names)
      f = str2func(names{k});
      if ~isempty(bases{k}) && rand() < 0.6
        args = vary(bases{k});
      else
        args = random_args(rint(0, 14));
      end
      nout = rint(0, 4);
      if verbose
        fprintf('%s, %d outputs: %s\n', names{k}, nout, describe_args(args));
        fflush(stdout);
      end
      ncalls++;
      try
        call(f, nout, args);
      catch err
        nerrors++;
        if ~expected(err)
          unexpected++;
          fprintf('UNEXPECTED %s, %d outputs: [%s] %s\n  arguments: %s\n', names{k}, nout, ...
                  err.identifier, err.message, describe_args(args));
        end
      end
    end
  end
  fprintf('%d calls, %d errors, %d unexpected\n', ncalls, nerrors, unexpected);
end

function call(f, nout, args)
  switch nout
    case 0, f(args{:});
    case 1, a = f(args{:});
    case 2, [a, b] = f(args{:});
    case 3, [a, b, c] = f(args{:});
    otherwise, [a, b, c, d] = f(args{:});
  end
end

function ok = expected(err)
  id = err.identifier;
  ok = ((strncmp(id, 'MATLAB:', 7) && numel(id) > 7) || (strncmp(id, 'spk:', 4) && numel(id) > 4)) ...
       && ~isempty(err.message);
  ok = ok || strcmp(id, 'Octave:bad-alloc');
  ok = ok || (isempty(id) && ~isempty(regexpi(err.message, 'out of memory', 'once')));
end

% The plug-in's valid call, changed in one to three ways (a change the host cannot make, such as
% transposing a 3-D array, is left out).
function args = vary(args)
  for t = 1:rint(1, 3)
    try
      args = vary_once(args);
    catch
    end
  end
end

function args = vary_once(args)
    n = numel(args);
    switch rint(1, 8)
      case 1    % unchanged: the valid call with a random output count
      case 2    % one argument replaced
        if n > 0, args{rint(n)} = random_arg(); end
      case 3    % one element of one numeric argument changed
        args = change_element(args);
      case 4    % one argument in another class
        if n > 0
          j = rint(n);
          args{j} = convert(args{j}, random_class());
        end
      case 5    % one argument more or fewer
        if rand() < 0.5 && n > 0
          args(rint(n)) = [];
        else
          args{end + 1} = random_arg();
        end
      case 6    % one argument empty, with a shape of its class
        if n > 0
          j = rint(n);
          args{j} = convert(zeros(random_empty_shape()), class_of(args{j}));
        end
      case 7    % one argument reshaped: transposed or a row
        if n > 0
          j = rint(n);
          if rand() < 0.5, args{j} = args{j}.'; else, args{j} = reshape(args{j}, 1, []); end
        end
      case 8    % one numeric argument longer, its elements repeated
        if n > 0
          j = rint(n);
          if isnumeric(args{j}) && ~issparse(args{j}), args{j} = repmat(args{j}, rint(1, 40), 1); end
        end
    end
end

function args = change_element(args)
  idx = find(cellfun(@(a) (isnumeric(a) || islogical(a)) && ~isempty(a) && ~issparse(a), args));
  if isempty(idx), return; end
  j = idx(rint(numel(idx)));
  a = args{j};
  e = rint(numel(a));
  v = random_value();
  if rand() < 0.5, v = double(a(e)) + rint(-2, 2); end
  try
    a(e) = v;    % integers saturate, as the host converts
  catch
  end
  args{j} = a;
end

function args = random_args(n)
  args = cell(1, n);
  for j = 1:n
    args{j} = random_arg();
  end
end

function a = random_arg()
  a = convert(random_values(random_shape()), random_class());
end

function c = random_class()
  classes = {'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', ...
             'int64', 'uint64', 'logical', 'char', 'cell', 'struct', 'function', 'sparse', ...
             'complex', 'int64', 'int64', 'double', 'special'};   % the classes read, more often
  c = classes{rint(numel(classes))};
end

function c = class_of(a)
  if issparse(a), c = 'sparse';
  elseif isnumeric(a) && ~isreal(a), c = 'complex';
  elseif isa(a, 'function_handle'), c = 'function';
  else, c = class(a);
  end
end

function s = random_shape()
  switch rint(1, 8)
    case 1, s = random_empty_shape();
    case 2, s = [1 1];
    case 3, s = [rint(0, 6) rint(0, 6)];
    case 4, s = [rint(1, 200) 1];
    case 5, s = [1 rint(1, 200)];
    case 6, s = [2 2 2];
    otherwise, s = [rint(1, 3) 1];
  end
end

% Empty shapes, some with an extent past every real size.
function s = random_empty_shape()
  extents = [1 2 7 2^31 2^40 2^50];
  x = extents(rint(numel(extents)));
  switch rint(1, 4)
    case 1, s = [0 0];
    case 2, s = [x 0];
    case 3, s = [0 x];
    otherwise, s = [0 1];
  end
end

function x = random_values(shape)
  try
    x = zeros(shape);
  catch
    x = zeros(0, 0);    % too large an extent for this host
    return;
  end
  x(:) = random_value(numel(x));
  if numel(x) > 3 && rand() < 0.5   % rows and pointers: nondecreasing runs
    x(:) = cumsum(abs(round(x(:))) .* (rand(numel(x), 1) < 0.5)) + 1;
  end
end

% N values (default 1): small integers most often, else edge values. None between 2^24 and 2^50,
% so that no size read from one makes the host fill gigabytes.
function v = random_value(n)
  if nargin < 1, n = 1; end
  edges = [0 -1 0.5 -0.5 1.5 NaN Inf -Inf 255 256 2^15 2^16 2^20 2^24 2^50 2^53 2^60 2^62 ...
           2^63 2^64 -2^63 1e300 -1e6];
  v = floor(rand(n, 1) * 24) - 3;
  edge = rand(n, 1) >= 0.75;
  v(edge) = edges(floor(rand(nnz(edge), 1) * numel(edges)) + 1);
end

% A whole number from lo to hi, or the index of one of n (randi, without its checks: the fuzzer
% calls it a thousand times a second).
function k = rint(lo, hi)
  if nargin < 2, hi = lo; lo = 1; end
  k = lo + floor(rand() * (hi - lo + 1));
end

function a = convert(x, cls)
  try
    switch cls
      case 'cell', a = cell(size(x));
      case 'struct', a = repmat(struct('f', 1), size(x));
      case 'function', a = @sin;
      case 'sparse'   % a sparse array holds a pointer a column: no huge column count
        if size(x, 2) <= 2^20, a = sparse(double(x)); else, a = x; end
      case 'complex', a = complex(double(x), ones(size(x)));
      case 'special', a = special_form(x);
      case 'char', a = char(max(min(double(x), 127), 0));
      case 'logical', a = logical(abs(double(x)) > 0 & ~isnan(double(x)));
      otherwise
        if isnumeric(x) || islogical(x) || ischar(x)
          a = feval(cls, double(x));
        else
          a = feval(cls, zeros(size(x)));
        end
    end
  catch
    a = x;    % a conversion the host refuses (a huge cell, say): keep the array
  end
end

% x in one of the forms Octave keeps of its own: a range, a diagonal or permutation matrix of
% its shape (of 2 dimensions), or the indices find gives.
function a = special_form(x)
  x = double(x);
  if ndims(x) > 2 || isempty(x), a = 1:0; return; end
  switch rint(1, 4)
    case 1, a = x(1) + (0:numel(x) - 1) * rint(-1, 2);
    case 2, a = x(1) * eye(size(x));
    case 3, n = rows(x); a = eye(n)(:, randperm(n));
    otherwise, a = find(x(:).' ~= 0 & isfinite(x(:).'));
  end
end

function s = describe_args(args)
  parts = cell(1, numel(args));
  for j = 1:numel(args)
    a = args{j};
    dims = sprintf('%dx', size(a));
    text = sprintf('%s %s %s', class_of(a), typeinfo(a), dims(1:end - 1));
    if (isnumeric(a) || islogical(a) || ischar(a)) && numel(a) <= 12
      text = [text ' ' mat2str(double(full(real(a(:).'))))];
    end
    parts{j} = text;
  end
  s = strjoin(parts, '; ');
end
