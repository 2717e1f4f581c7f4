function [rp, ci] = ref_product(rpA, ciA, rpB, ciB)
%REF_PRODUCT  Plain M-code pattern of C = A*B: distinct columns in order of first discovery.
  rpA = double(rpA); ciA = double(ciA); rpB = double(rpB); ciB = double(ciB);
  n = numel(rpA) - 1;
  rp = ones(n + 1, 1);
  ci = zeros(0, 1);
  for i = 1:n
    row = zeros(1, 0);
    for p = rpA(i):rpA(i+1)-1
      j = ciA(p);
      for q = rpB(j):rpB(j+1)-1
        if ~any(row == ciB(q))
          row(end+1) = ciB(q); %#ok<AGROW>
        end
      end
    end
    ci = [ci; row(:)]; %#ok<AGROW>
    rp(i+1) = rp(i) + numel(row);
  end
end
