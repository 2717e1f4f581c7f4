function [gC, ciC] = grid_ref_product(rpA, ciA, gB, ciB)
%GRID_REF_PRODUCT  Plain M-code grid pattern of C = A*B on B's blocks: block c of C's row i
%   holds the distinct columns of block c of the B rows that A's row i selects, in order of
%   first discovery. GC is n-by-(nblk+1) without gaps; CIC lists the blocks row after row.
  rpA = double(rpA); ciA = double(ciA); gB = double(gB); ciB = double(ciB);
  n = numel(rpA) - 1;
  nblk = size(gB, 2) - 1;
  gC = zeros(n, nblk + 1);
  ciC = zeros(0, 1);
  for i = 1:n
    for c = 1:nblk
      gC(i, c) = numel(ciC) + 1;
      cols = zeros(1, 0);
      for p = rpA(i):rpA(i+1)-1
        j = ciA(p);
        for q = gB(j, c):gB(j, c+1)-1
          if ~any(cols == ciB(q))
            cols(end+1) = ciB(q); %#ok<AGROW>
          end
        end
      end
      ciC = [ciC; cols(:)]; %#ok<AGROW>
    end
    gC(i, nblk + 1) = numel(ciC) + 1;
  end
end
