function [tv, tc] = vals_ref(rpA, ciA, vA, rpB, ciB, nterms, block, sum_states)
%VALS_REF  Plain M-code values by product term of C = A*B, and each term's column.
%   Terms: A's rows ascending, A's entries, then the selected row of B, in storage order. With
%   SUM_STATES (or one state) each block of BLOCK states is summed left to right from 0 and
%   added into the cell, block after block.
  rpA = double(rpA); ciA = double(ciA); rpB = double(rpB);
  S = size(vA, 1);
  rows = S;
  if sum_states || S == 1, rows = 1; end
  tv = zeros(rows, nterms);
  tc = zeros(nterms, 1, 'int64');
  p = 0;
  for i = 1:numel(rpA) - 1
    for l = rpA(i):rpA(i+1)-1
      k = ciA(l);
      for q = rpB(k):rpB(k+1)-1
        p = p + 1;
        if nargin > 4 && ~isempty(ciB), tc(p) = ciB(q); end
        if rows == 1
          for f = 1:block:S
            s = 0;
            for t = f:min(f + block - 1, S)
              s = s + vA(t, l);
            end
            tv(1, p) = tv(1, p) + s;
          end
        else
          tv(:, p) = vA(:, l);
        end
      end
    end
  end
end
