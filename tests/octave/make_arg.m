function a = make_arg(text)
%MAKE_ARG  The argument written as "<class> [cplx] [sparse] <values>" (tests/cases/invalid_inputs.txt).
%   The values are an Octave expression: a scalar, a matrix in brackets or zeros(r,c). Integer
%   values stay exact up to 2^53 and for powers of two, which is all the table writes.
  words = strsplit(strtrim(text), ' ');
  cls = words{1};
  k = 2; cplx = false; sp = false;
  while any(strcmp(words{k}, {'cplx', 'sparse'}))
    cplx = cplx || strcmp(words{k}, 'cplx'); sp = sp || strcmp(words{k}, 'sparse');
    k = k + 1;
  end
  x = eval(strjoin(words(k:end), ' '));
  names = struct('dbl', 'double', 'single', 'single', 'i8', 'int8', 'u8', 'uint8', 'i16', 'int16', ...
                 'u16', 'uint16', 'i32', 'int32', 'u32', 'uint32', 'i64', 'int64', 'u64', 'uint64', ...
                 'char', 'char', 'logical', 'logical');
  switch cls
    case 'cell', a = cell(size(x));
    case 'struct', a = repmat(struct(), size(x));
    case 'func', a = @sin;
    otherwise, a = feval(names.(cls), x);
  end
  if cplx, a = complex(a, ones(size(a))); end
  if sp, a = sparse(a); end
end
