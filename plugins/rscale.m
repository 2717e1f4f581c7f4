%RSCALE  Scale the columns of a dense matrix: A*diag(v).
%
%   C = RSCALE(A, V) returns C(i,j) = A(i,j)*V(j) for the M-by-N real double matrix A and
%   the real double vector V of N values, given as a row or as a column. Each element is one
%   product, so infinities, NaN and signed zeros follow the rules of a single multiplication.
%   For N = 1 a single value scales every element.
%
%   Errors, identifier "MATLAB:rscale":
%     "second argument is not a vector."  V has more than one row and more than one column
%     "incompatible dimensions."          V does not hold N values (also a single value for
%                                         N > 1, and an empty V while A is not empty)
%   An A or V that is not a real, full double array raises "MATLAB:rscale:invalidInput".
%
%   Example:
%     rscale([1 2; 3 4; 5 6], [10; 100])    % [10 200; 30 400; 50 600]
%
%   See also LSCALE.

%!assert (rscale ([1 2; 3 4; 5 6], [10; 100]), [10 200; 30 400; 50 600])
%!test
%! A = rand (4, 3); v = rand (1, 3);
%! assert (rscale (A, v), A * diag (v));
%!error id=MATLAB:bond2:nInput rscale (1)
%!error id=MATLAB:rscale:invalidInput rscale ([1 2; 3 4], sparse ([1 2]))
%!demo
%! C = rscale ([1 2; 3 4; 5 6], [10; 100])
