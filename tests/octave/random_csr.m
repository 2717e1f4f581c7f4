function [rp, ci] = random_csr(rows, cols, maxper)
%RANDOM_CSR  int64 row pointers and column indices: 0..MAXPER entries a row in 1..COLS.
  counts = randi([0 maxper], rows, 1);
  rp = int64(cumsum([1; counts]));
  ci = int64(randi(cols, sum(counts), 1));
end
