function expect_equal(actual, expected, what)
%EXPECT_EQUAL  Raises an error unless ACTUAL equals EXPECTED in class, size and value.
  if nargin < 3, what = 'value'; end
  if ~strcmp(class(actual), class(expected))
    error('test:mismatch', '%s: class %s, expected %s', what, class(actual), class(expected));
  end
  if ~isequal(size(actual), size(expected))
    error('test:mismatch', '%s: size %s, expected %s', what, mat2str(size(actual)), ...
          mat2str(size(expected)));
  end
  if ~isequal(actual, expected)
    error('test:mismatch', '%s: %s, expected %s', what, mat2str(double(actual(:)')), ...
          mat2str(double(expected(:)')));
  end
end
