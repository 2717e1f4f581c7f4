function ok = demo_grid(n, per_row, nblk)
%DEMO_GRID  The product pattern C = A*B when every row of B is split into blocks.
%   DEMO_GRID() first prints a small case, then checks a large one (default n = 20000,
%   8 random entries a row, 4 blocks) in two splittings of B's rows:
%     by column range  block c of a row holds its columns in the c-th quarter of 1..n,
%                      so a column of C lies in exactly one block;
%     by position      block 1 holds the first half of a row's stored entries, block 2 the
%                      rest, so a column of C can appear in both blocks of a row.
%   BOND1_ROWPTR_GRID gives C's pointer grid, BOND1_COLIDX_GRID its columns block by block,
%   SPANLABEL the block (and the row) of every stored entry of C. The host check: block c of
%   C must have exactly the pattern of spones(A)*spones(B_c), B_c holding B's entries of
%   block c, with no column twice in a block; the grid must have no gaps. PASS/FAIL lines.
%
%   OK = DEMO_GRID(...) is true when every check passed.
  if nargin < 1, n = 20000; end
  if nargin < 2, per_row = 8; end
  if nargin < 3, nblk = 4; end
  ensure_kernels();
  rand('seed', 11);  %#ok<RAND>

  % A small case, printed: A is 2 x 3, B is 3 x 6 with its columns 1..3 in block 1 and
  % 4..6 in block 2.
  A = sparse([1 1 0; 0 1 1]);
  B = sparse([1 0 0 1 0 0; 0 1 0 0 0 1; 1 0 1 0 1 0]);
  fprintf('small case: B (3 x 6), columns 1..3 in block 1, 4..6 in block 2\n');
  disp(full(B));
  fprintf('A (2 x 3) selects rows [1 2] and [2 3] of B\n');
  [gC, ciC] = grid_product(A, B, column_blocks(B, 2));
  for i = 1:2
    for c = 1:2
      cols = ciC(gC(i, c):gC(i, c + 1) - 1);
      fprintf('  C row %d, block %d: columns %s\n', i, c, mat2str(double(cols(:)')));
    end
  end
  fprintf('  pointer grid of C: %s\n', mat2str(double(gC)));
  fprintf('  spanlabel(grid, nnz): %s (block of every entry)\n\n', ...
          mat2str(double(spanlabel(gC, gC(end, end) - 1)')));

  % A large case.
  A = random_pattern(n, n, per_row);
  B = random_pattern(n, n, per_row);
  fprintf('large case: A and B %d x %d, about %d entries a row, nnz(A) = %d, nnz(B) = %d\n', ...
          n, n, per_row, nnz(A), nnz(B));
  t = tic();
  H = spones(spones(A) * spones(B));
  fprintf('host spones(A)*spones(B): %d entries, %.3f s\n', nnz(H), toc(t));

  ok = true;
  splits = {'column range', nblk; 'position', 2};
  for k = 1:size(splits, 1)
    what = splits{k, 1};
    nb = splits{k, 2};
    if k == 1
      [gB, lab] = column_blocks(B, nb);
    else
      [gB, lab] = position_blocks(B, nb);
    end
    t = tic();
    [gC, ciC, t_rp, t_ci] = grid_product(A, B, gB);
    t_all = toc(t);
    nnzC = double(gC(end, end) - 1);
    blk = spanlabel(gC, nnzC);                                   % block of every entry
    row = spanlabel([gC(:, 1); gC(end, end)].', nnzC);           % row of every entry
    per_block = accumarray(double(blk), 1, [nb 1]);
    fprintf('\nB split by %s into %d blocks: nnz of C''s blocks %s, total %d\n', what, nb, ...
            mat2str(per_block'), nnzC);
    fprintf('  bond1_rowptr_grid %.3f s, bond1_colidx_grid %.3f s (with the layout: %.3f s)\n', ...
            t_rp, t_ci, t_all);
    nogaps = isequal(gC(1:end-1, end), gC(2:end, 1)) && all(all(diff(gC, 1, 2) >= 0));
    ok = verdict(nogaps, 'the pointer grid has no gaps (block ends are the next starts)') && ok;
    same = true;
    t = tic();
    for c = 1:nb
      Bc = B .* sparse_of_block(B, lab, c);
      Hc = spones(A) * spones(Bc);
      in = blk == c;
      K = sparse(double(row(in)), double(ciC(in)), 1, n, n);
      same = same && nnz(K) == nnz(in) && isequal(spones(K), spones(Hc));
    end
    t_host = toc(t);
    ok = verdict(same, sprintf(['every block c equals spones(A)*spones(B_c), no column twice ' ...
                                'in a block (host %.3f s)'], t_host)) && ok;
    U = sparse(double(row), double(ciC(1:nnzC)), 1, n, n);
    ok = verdict(isequal(spones(U), H), 'the blocks together give the pattern of A*B') && ok;
    if k == 1
      ok = verdict(nnzC == nnz(H), sprintf(['column blocks: nnz(C) = nnz(A*B) = %d (each ' ...
                                            'column in one block)'], nnz(H))) && ok;
    else
      fprintf('  position blocks: %d columns stored in both blocks of their row\n', nnzC - nnz(H));
    end
  end
  if ok
    fprintf('\nall checks passed\n');
  else
    fprintf('\nSOME CHECKS FAILED\n');
  end
  if nargout == 0
    clear ok;
  end
end

function [gC, ciC, t_rp, t_ci] = grid_product(A, B, gB)
  [rpA, ciA] = spk_from_sparse(A);
  [~, ciB] = spk_from_sparse(B);
  n = int64(size(A, 1));
  m = int64(size(B, 2));
  t = tic();
  gC = bond1_rowptr_grid(n, m, rpA, ciA, gB, ciB);
  t_rp = toc(t);
  t = tic();
  ciC = bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, gC(end, end) - 1);
  t_ci = toc(t);
end

function [gB, lab] = column_blocks(B, nb)
% B's pointer grid with block c holding the columns in the c-th of nb equal column ranges;
% LAB is the block of every stored entry, in the layout's order.
  [rpB, ciB] = spk_from_sparse(B);
  R = size(B, 1);
  width = ceil(size(B, 2) / nb);
  lab = floor((double(ciB) - 1) / width) + 1;
  [gB, lab] = grid_from_labels(rpB, lab, R, nb);
end

function [gB, lab] = position_blocks(B, nb)
% Block c of a row holds the c-th of nb equal shares of its stored entries.
  [rpB, ciB] = spk_from_sparse(B);
  R = size(B, 1);
  len = double(rpB(2:end) - rpB(1:end-1));
  row = repelem((1:R)', len);
  rank = (1:numel(ciB))' - double(rpB(row)) + 1;        % 1-based position within the row
  lab = min(floor((rank - 1) ./ (len(row) / nb)) + 1, nb);
  [gB, lab] = grid_from_labels(rpB, lab, R, nb);
end

function [gB, lab] = grid_from_labels(rpB, lab, R, nb)
% Blocks of non-decreasing labels along every row make the grid by prefix sums.
  len = double(rpB(2:end) - rpB(1:end-1));
  row = repelem((1:R)', len);
  counts = accumarray([row, lab(:)], 1, [R nb]);
  gB = int64(double(rpB(1:R)) + [zeros(R, 1), cumsum(counts, 2)]);
end

function M = sparse_of_block(B, lab, c)
% Ones at B's entries of block c (entries in the layout's row-major order).
  [j, i] = find(B.');
  in = lab(:) == c;
  M = sparse(i(in), j(in), 1, size(B, 1), size(B, 2));
end

function P = random_pattern(rows, cols, per_row)
  i = repmat((1:rows), per_row, 1);
  j = randi(cols, per_row, rows);
  P = spones(sparse(i(:), j(:), 1, rows, cols));
end

function ok = verdict(ok, text)
  if ok
    fprintf('  PASS %s\n', text);
  else
    fprintf('  FAIL %s\n', text);
  end
end
