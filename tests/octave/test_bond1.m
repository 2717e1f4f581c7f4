function tests = test_bond1()
%TEST_BOND1  bond1_rowptr and bond1_colidx in the host.
  tests = {
    'worked example', @worked_example
    'order of first discovery', @discovery_order
    'edge shapes', @edge_shapes
    'random products against the reference', @random_products
    'random products against the host product', @host_product
    'no output requested', @no_output
    'output classes', @output_classes
    'nnz truncated toward zero', @nnz_truncated
  };
end

function [n, m, rpA, ciA, rpB, ciB] = example()
  % Two rows of A, each selecting row 1 of B, which holds columns 3 and 1.
  n = int64(2); m = int64(3);
  rpA = int64([1; 2; 3]); ciA = int64([1; 1]); rpB = int64([1; 3]); ciB = int64([3; 1]);
end

function worked_example()
  [n, m, rpA, ciA, rpB, ciB] = example();
  expect_equal(bond1_rowptr(n, m, rpA, ciA, rpB, ciB), int64([1; 3; 5]), 'rowptr');
  expect_equal(bond1_colidx(n, m, rpA, ciA, rpB, ciB, 4), int64([3; 1; 3; 1]), 'colidx');
end

function discovery_order()
  rpA = int64([1; 3]); ciA = int64([1; 2]); rpB = int64([1; 3; 5]); ciB = int64([2; 5; 5; 4]);
  expect_equal(bond1_rowptr(int64(1), int64(5), rpA, ciA, rpB, ciB), int64([1; 4]), 'rowptr');
  expect_equal(bond1_colidx(int64(1), int64(5), rpA, ciA, rpB, ciB, 3), int64([2; 5; 4]), 'colidx');
end

function edge_shapes()
  [~, m, ~, ~, rpB, ciB] = example();
  % n = 0 with a one-element rowptr of A
  expect_equal(bond1_rowptr(int64(0), m, int64(1), int64(zeros(0, 1)), rpB, ciB), int64(1), 'n = 0');
  % an empty product: n+1 ones, and a 0-by-1 column pass
  rpA = int64([1; 1; 1; 1]); ciA = int64(zeros(0, 1));
  expect_equal(bond1_rowptr(int64(3), m, rpA, ciA, rpB, ciB), int64(ones(4, 1)), 'empty product');
  expect_equal(bond1_colidx(int64(3), m, rpA, ciA, rpB, ciB, 0), int64(zeros(0, 1)), 'nnz = 0');
  % room beyond the product's entries stays 0
  [n, m, rpA, ciA, rpB, ciB] = example();
  expect_equal(bond1_colidx(n, m, rpA, ciA, rpB, ciB, 6), int64([3; 1; 3; 1; 0; 0]), 'trailing');
  % m = 0 while the rows of B that A selects are empty
  expect_equal(bond1_rowptr(int64(1), int64(0), int64([1; 2]), int64(1), int64([1; 1; 3]), ...
                            int64([7; 8])), int64([1; 1]), 'm = 0');
  % a rowptr of A that does not start at 1, and an empty row whose end is below its start
  expect_equal(bond1_rowptr(int64(2), m, int64([3; 4; 5]), int64([0; 0; 1; 1]), rpB, ciB), ...
               int64([1; 3; 5]), 'rowptr(1) = 3');
  expect_equal(bond1_rowptr(int64(2), m, int64([2; 1; 2]), int64(1), rpB, ciB), ...
               int64([1; 1; 3]), 'decreasing pointers');
  % a column reached twice in one row of B is counted once
  expect_equal(bond1_colidx(int64(1), int64(4), int64([1; 2]), int64(1), int64([1; 4]), ...
                            int64([2; 2; 4]), 2), int64([2; 4]), 'repeat in B');
end

function random_products()
  rand('seed', 7); randn('seed', 7); %#ok<RAND>
  for trial = 1:30
    n = randi([0 25]); rowsB = randi(20); m = randi(20);
    [rpA, ciA] = random_csr(n, rowsB, 4);
    [rpB, ciB] = random_csr(rowsB, m, 4);
    [rp, ci] = ref_product(rpA, ciA, rpB, ciB);
    rpC = bond1_rowptr(int64(n), int64(m), rpA, ciA, rpB, ciB);
    expect_equal(rpC, int64(rp), sprintf('rowptr, trial %d', trial));
    ciC = bond1_colidx(int64(n), int64(m), rpA, ciA, rpB, ciB, double(rpC(end) - 1));
    expect_equal(ciC, int64(ci), sprintf('colidx, trial %d', trial));
  end
end

function host_product()
  % Each row of C holds the columns of the host's own spones(A)*spones(B).
  for trial = 1:10
    n = randi([1 40]); rowsB = randi(30); m = randi(30);
    [rpA, ciA] = random_csr(n, rowsB, 5);
    [rpB, ciB] = random_csr(rowsB, m, 5);
    rpC = bond1_rowptr(int64(n), int64(m), rpA, ciA, rpB, ciB);
    ciC = bond1_colidx(int64(n), int64(m), rpA, ciA, rpB, ciB, rpC(end) - 1);
    A = to_sparse(rpA, ciA, rowsB); B = to_sparse(rpB, ciB, m);
    S = spones(A) * spones(B);
    for i = 1:n
      row = sort(double(ciC(rpC(i):rpC(i+1)-1)));
      expect_equal(row(:), find(S(i, :))', sprintf('row %d, trial %d', i, trial));
    end
  end
end

function S = to_sparse(rp, ci, cols)
  rows = numel(rp) - 1;
  r = repelem((1:rows)', double(diff(rp)));
  S = sparse(r, double(ci), 1, rows, cols);
end

function no_output()
  [n, m, rpA, ciA, rpB, ciB] = example();
  bond1_rowptr(n, m, rpA, ciA, rpB, ciB);
  expect_equal(ans, int64([1; 3; 5]), 'ans of bond1_rowptr'); %#ok<NOANS>
  bond1_colidx(n, m, rpA, ciA, rpB, ciB, 4);
  expect_equal(ans, int64([3; 1; 3; 1]), 'ans of bond1_colidx'); %#ok<NOANS>
end

function output_classes()
  [n, m, rpA, ciA, rpB, ciB] = example();
  expect_equal(bond1_rowptr(n, m, uint64(rpA), ciA, rpB, ciB), uint64([1; 3; 5]), 'uint64 rowptr');
  expect_equal(bond1_colidx(n, m, rpA, uint64(ciA), rpB, ciB, 4), uint64([3; 1; 3; 1]), ...
               'uint64 colidx');
  expect_equal(bond1_rowptr(uint64(n), uint64(m), rpA, ciA, rpB, ciB), int64([1; 3; 5]), ...
               'uint64 sizes');
end

function nnz_truncated()
  rpA = int64([1; 2]); ciA = int64(1); rpB = int64([1; 3]); ciB = int64([3; 1]);
  expect_equal(bond1_colidx(int64(1), int64(3), rpA, ciA, rpB, ciB, 2.0), int64([3; 1]), '2.0');
  expect_equal(bond1_colidx(int64(1), int64(3), rpA, ciA, rpB, ciB, 2.9), int64([3; 1]), '2.9');
  expect_equal(bond1_colidx(int64(1), int64(3), rpA, ciA, rpB, ciB, int32(2)), int64([3; 1]), 'int32');
  expect_equal(bond1_colidx(int64(1), int64(3), int64([1; 1]), ciA, rpB, ciB, 0.5), ...
               int64(zeros(0, 1)), '0.5');
end
