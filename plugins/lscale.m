%LSCALE  Scale the rows of a dense matrix: diag(v)*A.
%
%   C = LSCALE(A, V) returns C(i,j) = A(i,j)*V(i) for the M-by-N real double matrix A and
%   the real double vector V of M values, given as a row or as a column. Each element is one
%   product, so infinities, NaN and signed zeros follow the rules of a single multiplication.
%   For M = 1 a single value scales every element.
%
%   Errors, identifier "MATLAB:rscale":
%     "second argument is not a vector."  V has more than one row and more than one column
%     "incompatible dimensions."          V does not hold M values (also a single value for
%                                         M > 1, and an empty V while A is not empty)
%   An A or V that is not a real, full double array raises "MATLAB:lscale:invalidInput".
%
%   Example:
%     lscale([1 2; 3 4; 5 6], [1 10 100])   % [1 2; 30 40; 500 600]
%
%   See also RSCALE.

%!assert (lscale ([1 2; 3 4; 5 6], [1 10 100]), [1 2; 30 40; 500 600])
%!test
%! A = rand (4, 3); v = rand (4, 1);
%! assert (lscale (A, v), diag (v) * A);
%!error id=MATLAB:bond2:nInput lscale (1)
%!error id=MATLAB:lscale:invalidInput lscale (single ([1 2; 3 4]), [1 2])
%!demo
%! C = lscale ([1 2; 3 4; 5 6], [1 10 100])
