%SPK_CHECK_LAYOUT  Compiled layout check under SPK_CHECK: raises the layout's first fault.
%
%   NNZ = SPK_CHECK_LAYOUT(ROWPTR, COLIDX, VALS, EXTENTS, SORTED, NROWS) returns the layout's
%   stored entries (int64) when the compressed-row layout holds and raises
%   "spk:check:invalidLayout", naming the first fault, when it does not. VALS, EXTENTS and NROWS may be [] (not checked) or left out, as may
%   SORTED (false). The rules, checked in this order:
%     ROWPTR has NROWS+1 elements (when NROWS is given), at least one;
%     ROWPTR(1) is 1, ROWPTR never decreases, ROWPTR(end) is size(COLIDX, 1) + 1;
%     every index is at least 1, and at most EXTENTS(c) in index column c (when given, one
%     extent per column of COLIDX);
%     with SORTED true, the tuples of every row strictly increase (index column 1 first);
%     VALS has one column per entry (when given).
%   ROWPTR and COLIDX are int64 or uint64 arrays; VALS real full double. A refused option
%   raises "spk:check:invalidInput". Call SPK_CHECK, which takes the options by name and
%   gives a verdict and a message.
%
%   See also SPK_CHECK.

%!error id=spk:check:invalidLayout spk_check_layout (int64 ([2; 3]), int64 ([1; 1]))
%!error id=spk:check:invalidInput spk_check_layout (int64 ([1; 2]), int64 (1), [], [], [], -1)
%!test
%! assert (spk_check_layout (int64 ([1; 3; 3; 4]), int64 ([1; 2; 2]), [1 2 3], [2], false, 3), int64 (3));
