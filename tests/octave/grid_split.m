function gB = grid_split(rpB, nblk)
%GRID_SPLIT  int64 pointer grid that cuts each row of RPB at random places into NBLK adjacent
%   blocks covering the row: block c of row j is GB(j,c)..GB(j,c+1)-1.
  rows = numel(rpB) - 1;
  gB = zeros(rows, nblk + 1);
  for j = 1:rows
    first = double(rpB(j)); last = double(rpB(j+1));
    cuts = [first, sort(randi([first last], 1, max(nblk - 1, 0))), last];
    gB(j, :) = cuts(1:nblk+1);   % with nblk = 0 the one column is unused
  end
  gB = int64(gB);
end
