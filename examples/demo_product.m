function demo_product()
%DEMO_PRODUCT  The pattern of a small product C = A*B with bond1_rowptr and bond1_colidx,
%   beside the host's own spones(A)*spones(B).
A = sparse([1 0 2 0; 0 0 0 3; 4 5 0 0]);
B = sparse([0 1 0 0 1; 1 0 0 0 0; 0 1 1 0 0; 0 0 0 1 0]);

% A and B in compressed-row form, int64 and 1-based: row i holds rowptr(i)..rowptr(i+1)-1.
[rpA, ciA] = to_csr(A);
[rpB, ciB] = to_csr(B);
n = int64(size(A, 1));
m = int64(size(B, 2));

rpC = bond1_rowptr(n, m, rpA, ciA, rpB, ciB);
ciC = bond1_colidx(n, m, rpA, ciA, rpB, ciB, rpC(end) - 1);

S = spones(A) * spones(B);
fprintf('C = A*B: %d rows, %d stored entries\n\n', n, rpC(end) - 1);
fprintf('%-4s %-22s %s\n', 'row', 'bond1 (discovery order)', 'spones(A)*spones(B)');
for i = 1:n
  cols = ciC(rpC(i):rpC(i+1)-1);
  fprintf('%-4d %-22s %s\n', i, mat2str(double(cols')), mat2str(find(S(i, :))));
end
same = true;
for i = 1:n
  same = same && isequal(sort(double(ciC(rpC(i):rpC(i+1)-1)))', find(S(i, :)));
end
fprintf('\nsame pattern as the host: %s\n', mat2str(same));
end

function [rp, ci] = to_csr(M)
  [c, r] = find(M');   % row-major order of the entries
  rp = int64(cumsum([1; accumarray(r, 1, [size(M, 1) 1])]));
  ci = int64(c);
end
