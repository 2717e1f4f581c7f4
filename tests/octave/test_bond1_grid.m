function tests = test_bond1_grid()
%TEST_BOND1_GRID  bond1_rowptr_grid and bond1_colidx_grid in the host.
  tests = {
    'worked example', @worked_example
    'a column in two blocks of a row', @column_in_two_blocks
    'later rows see their columns as new', @later_rows
    'edge shapes', @edge_shapes
    'odd grids that are accepted', @odd_grids
    'random products against the reference', @random_products
    'blocks against the host product', @host_product
    'one block is the plain product', @one_block
    'no output requested', @no_output
    'output classes', @output_classes
    'nnz truncated toward zero', @nnz_truncated
  };
end

function [n, m, rpA, ciA, gB, ciB] = example()
  % A's one row selects B rows 1 and 2; B's row 1 holds column 1 in block 1 and column 2 in
  % block 2, its row 2 column 1 in block 1 and column 3 in block 2.
  n = int64(1); m = int64(3);
  rpA = int64([1; 3]); ciA = int64([1; 2]); gB = int64([1 2 3; 3 4 5]); ciB = int64([1; 2; 1; 3]);
end

function worked_example()
  [n, m, rpA, ciA, gB, ciB] = example();
  expect_equal(bond1_rowptr_grid(n, m, rpA, ciA, gB, ciB), int64([1 2 4]), 'grid');
  expect_equal(bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, 3), int64([1; 2; 3]), 'colidx');
end

function column_in_two_blocks()
  % B's one row holds column 3 in block 1 and again in block 2.
  rpA = int64([1; 2]); ciA = int64(1); gB = int64([1 2 3]); ciB = int64([3; 3]);
  expect_equal(bond1_rowptr_grid(int64(1), int64(3), rpA, ciA, gB, ciB), int64([1 2 3]), 'grid');
  expect_equal(bond1_colidx_grid(int64(1), int64(3), rpA, ciA, gB, ciB, 2), int64([3; 3]), 'colidx');
end

function later_rows()
  % Three rows of A select B's one row, which holds column 1 in both blocks: every block of
  % every row holds it, however the marker of earlier rows was left.
  rpA = int64([1; 2; 4; 5]); ciA = int64([1; 1; 1; 1]); gB = int64([1 2 3]); ciB = int64([1; 1]);
  expect_equal(bond1_rowptr_grid(int64(3), int64(1), rpA, ciA, gB, ciB), ...
               int64([1 2 3; 3 4 5; 5 6 7]), 'grid');
  expect_equal(bond1_colidx_grid(int64(3), int64(1), rpA, ciA, gB, ciB, 6), int64(ones(6, 1)), 'colidx');
end

function edge_shapes()
  [n, m, rpA, ciA, gB, ciB] = example();
  % nblk = 0: an n-by-1 grid of ones, and nothing stored
  expect_equal(bond1_rowptr_grid(int64(2), m, int64([1; 2; 3]), ciA, gB(:, 1), ciB), ...
               int64([1; 1]), 'nblk = 0');
  expect_equal(bond1_colidx_grid(int64(2), m, int64([1; 2; 3]), ciA, gB(:, 1), ciB, 2), ...
               int64([0; 0]), 'nblk = 0, colidx');
  % n = 0 with a one-element rowptr of A: a 0-by-(nblk+1) grid
  expect_equal(bond1_rowptr_grid(int64(0), m, int64(1), int64(zeros(0, 1)), gB, ciB), ...
               int64(zeros(0, 3)), 'n = 0');
  % a block empty in every selected row
  expect_equal(bond1_rowptr_grid(n, m, rpA, ciA, int64([1 1 3; 3 3 5]), ciB), int64([1 1 4]), ...
               'empty block');
  expect_equal(bond1_colidx_grid(n, m, rpA, ciA, int64([1 1 3; 3 3 5]), ciB, 3), int64([1; 2; 3]), ...
               'empty block, colidx');
  % room beyond the product's entries stays 0
  expect_equal(bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, 5), int64([1; 2; 3; 0; 0]), 'trailing');
  % a longer rowptr of A: rows of the grid past n stay 0
  expect_equal(bond1_rowptr_grid(n, m, int64([1; 3; 3]), ciA, gB, ciB), int64([1 2 4; 0 0 0]), ...
               'longer rowptr of A');
end

function odd_grids()
  % Inputs outside the usual shape that the plug-ins accept: results as the reference has them.
  cases = {
    'm = 0 with the reached blocks empty', 1, 0, [1; 2], 1, [1 1 1; 3 3 3], [7; 8]
    'rowptr of A not starting at 1', 1, 3, [3; 5], [0; 0; 1; 2], [1 2 3; 3 4 5], [1; 2; 1; 3]
    'a block whose end is below its start', 1, 3, [1; 2], 1, [1 4 2 5], [1; 2; 3; 1]
    'blocks that neither follow the rows nor cover them', 2, 3, [1; 2; 3], [2; 1], [4 6 7; 1 2 2], ...
        [1; 2; 3; 2; 3; 1]
    'nblk = 0 with entries of A naming no row of B', 1, 3, [1; 3], [5; 0], zeros(0, 1), zeros(0, 1)
  };
  for k = 1:size(cases, 1)
    [name, n, m, rpA, ciA, gB, ciB] = cases{k, :};
    [gC, ciC] = grid_ref_product(rpA, ciA, gB, ciB);
    args = {int64(n), int64(m), int64(rpA), int64(ciA), int64(gB), int64(ciB)};
    expect_equal(bond1_rowptr_grid(args{:}), int64(gC), [name ', grid']);
    expect_equal(bond1_colidx_grid(args{:}, numel(ciC)), int64(ciC), [name ', colidx']);
  end
end

function random_products()
  rand('seed', 11); %#ok<RAND>
  for trial = 1:30
    n = randi([0 25]); rowsB = randi(20); m = randi(20); nblk = randi([0 4]);
    [rpA, ciA] = random_csr(n, rowsB, 4);
    [rpB, ciB] = random_csr(rowsB, m, 6);
    gB = grid_split(rpB, nblk);
    [gC, ciC] = grid_ref_product(rpA, ciA, gB, ciB);
    g = bond1_rowptr_grid(int64(n), int64(m), rpA, ciA, gB, ciB);
    expect_equal(g, int64(gC), sprintf('grid, trial %d', trial));
    nnz = 0;
    if n > 0, nnz = double(g(end, end) - 1); end
    expect_equal(bond1_colidx_grid(int64(n), int64(m), rpA, ciA, gB, ciB, nnz), int64(ciC), ...
                 sprintf('colidx, trial %d', trial));
  end
end

function host_product()
  % Block c of C's row i holds the columns of row i of the host's spones(A)*spones(B_c), where
  % B_c keeps block c of every row of B.
  for trial = 1:10
    n = randi([1 30]); rowsB = randi(20); m = randi(25); nblk = randi(4);
    [rpA, ciA] = random_csr(n, rowsB, 5);
    [rpB, ciB] = random_csr(rowsB, m, 8);
    gB = grid_split(rpB, nblk);
    g = bond1_rowptr_grid(int64(n), int64(m), rpA, ciA, gB, ciB);
    ci = bond1_colidx_grid(int64(n), int64(m), rpA, ciA, gB, ciB, g(end, end) - 1);
    A = spones(sparse(repelem((1:n)', double(diff(rpA))), double(ciA), 1, n, rowsB));
    for c = 1:nblk
      counts = double(gB(:, c+1) - gB(:, c));
      entries = cell2mat(arrayfun(@(j) (gB(j, c):gB(j, c+1)-1)', (1:rowsB)', 'UniformOutput', false));
      Bc = sparse(repelem((1:rowsB)', counts), double(ciB(entries)), 1, rowsB, m);
      S = A * spones(Bc);
      for i = 1:n
        cols = sort(double(ci(g(i, c):g(i, c+1)-1)));
        expect_equal(cols(:), find(S(i, :))', sprintf('row %d, block %d, trial %d', i, c, trial));
      end
    end
  end
end

function one_block()
  % With nblk = 1 the grid modules give the plain modules' results.
  for trial = 1:10
    n = randi([0 25]); rowsB = randi(20); m = randi(20);
    [rpA, ciA] = random_csr(n, rowsB, 4);
    [rpB, ciB] = random_csr(rowsB, m, 4);
    rp = bond1_rowptr(int64(n), int64(m), rpA, ciA, rpB, ciB);
    g = bond1_rowptr_grid(int64(n), int64(m), rpA, ciA, [rpB(1:end-1) rpB(2:end)], ciB);
    expect_equal(g, [rp(1:end-1) rp(2:end)], sprintf('grid, trial %d', trial));
    expect_equal(bond1_colidx_grid(int64(n), int64(m), rpA, ciA, [rpB(1:end-1) rpB(2:end)], ciB, ...
                                   rp(end) - 1), ...
                 bond1_colidx(int64(n), int64(m), rpA, ciA, rpB, ciB, rp(end) - 1), ...
                 sprintf('colidx, trial %d', trial));
  end
end

function no_output()
  [n, m, rpA, ciA, gB, ciB] = example();
  bond1_rowptr_grid(n, m, rpA, ciA, gB, ciB);
  expect_equal(ans, int64([1 2 4]), 'ans of bond1_rowptr_grid'); %#ok<NOANS>
  bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, 3);
  expect_equal(ans, int64([1; 2; 3]), 'ans of bond1_colidx_grid'); %#ok<NOANS>
end

function output_classes()
  [n, m, rpA, ciA, gB, ciB] = example();
  expect_equal(bond1_rowptr_grid(n, m, uint64(rpA), ciA, gB, ciB), uint64([1 2 4]), 'uint64 rowptr');
  expect_equal(bond1_colidx_grid(n, m, rpA, uint64(ciA), gB, ciB, 3), uint64([1; 2; 3]), ...
               'uint64 colidx');
  expect_equal(bond1_rowptr_grid(uint64(n), uint64(m), rpA, ciA, uint64(gB), uint64(ciB)), ...
               int64([1 2 4]), 'uint64 sizes and B');
end

function nnz_truncated()
  [n, m, rpA, ciA, gB, ciB] = example();
  expect_equal(bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, 3.9), int64([1; 2; 3]), '3.9');
  expect_equal(bond1_colidx_grid(n, m, rpA, ciA, gB, ciB, int8(3)), int64([1; 2; 3]), 'int8');
  expect_equal(bond1_colidx_grid(n, m, int64([1; 1]), ciA, gB, ciB, 0.5), int64(zeros(0, 1)), '0.5');
end
