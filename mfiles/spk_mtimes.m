function C = spk_mtimes(A, B)
%SPK_MTIMES  Sparse product C = A*B through the compiled kernels, one or several states.
%   C = SPK_MTIMES(A, B) is A*B for sparse (or full) real matrices A (n-by-k) and B (k-by-m),
%   as an n-by-m sparse double matrix, computed by BOND1_PRODUCT on the compressed-row forms
%   of A and B (SPK_FROM_SPARSE) and turned back into a sparse matrix (SPK_TO_SPARSE).
%
%   C = SPK_MTIMES({A1, ..., AS}, {B1, ..., BS}) multiplies S states at once: C{s} = As*Bs,
%   over the union patterns of the A states and of the B states. A and B must have the same
%   number of states (the rule of BOND1_PRODUCT). When A or B is a cell array, C is a 1-by-S
%   cell array (also for S = 1); otherwise C is a sparse matrix.
%
%   Entries whose terms cancel to 0 are not stored in C, as in the host's own product.
%
%   Errors: "spk:mtimes:nonconformant" when the columns of A are not the rows of B; the
%   converters' "spk:from_sparse:invalidInput"; BOND1_PRODUCT's "spk:bond1_product:..."
%   errors (for example different numbers of states).
%
%   Example:
%     A = sparse([1 0 2; 0 3 0]); B = sparse([0 1; 1 0; 4 0]);
%     C = spk_mtimes(A, B)         % isequal(C, A*B)
%
%   See also BOND1_PRODUCT, SPK_FROM_SPARSE, SPK_TO_SPARSE.
  want_cell = iscell(A) || iscell(B);
  [rpA, ciA, vA, szA] = spk_from_sparse(A);
  [rpB, ciB, vB, szB] = spk_from_sparse(B);
  if szA(2) ~= szB(1)
    error('spk:mtimes:nonconformant', ...
          'spk_mtimes: A is %d-by-%d and B is %d-by-%d: the columns of A must be the rows of B', ...
          szA(1), szA(2), szB(1), szB(2));
  end
  n = int64(szA(1));
  m = int64(szB(2));
  [rpC, ciC, vC] = bond1_product(n, m, rpA, ciA, vA, rpB, ciB, vB);
  C = spk_to_sparse(rpC, ciC, vC, [szA(1) szB(2)]);
  if want_cell && ~iscell(C)
    C = {C};
  end
end
