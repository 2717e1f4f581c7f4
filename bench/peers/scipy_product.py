#!/usr/bin/env python3
"""scipy_product.py REPS FILE: the median, worst and fastest time of scipy's C = A @ B on the matrices in FILE.

FILE (written by bench_peers) holds A, B and our C, each as int64 rows, cols, nnz, then int64
rowptr (rows+1, 1-based), int64 colidx (nnz, 1-based) and float64 vals (nnz). C's rows may be
in any order of columns. Prints "ok MEDIAN WORST FASTEST NNZ" (seconds), or "mismatch WHY" when
scipy's C differs from ours (pattern exactly, values to 1e-12 of the largest magnitude).
The memory its arrays come from is what glibc's malloc settings in the environment make it
(bench_peers sets them, bench/memory.h); the check's product is the call before the first timed one.
"""
import sys
import time

import numpy as np
from scipy.sparse import csr_matrix


def read(f):
    rows, cols, nnz = (int(v) for v in np.fromfile(f, dtype=np.int64, count=3))
    rowptr = np.fromfile(f, dtype=np.int64, count=rows + 1) - 1
    colidx = np.fromfile(f, dtype=np.int64, count=nnz) - 1
    vals = np.fromfile(f, dtype=np.float64, count=nnz)
    # As a user makes it: scipy picks its own index type (int32 where it fits).
    return csr_matrix((vals, colidx, rowptr), shape=(rows, cols))


def main():
    reps, path = int(sys.argv[1]), sys.argv[2]
    with open(path, "rb") as f:
        a, b, ours = read(f), read(f), read(f)

    c = a @ b
    c.sort_indices()
    ours.sort_indices()
    if c.shape != ours.shape or not np.array_equal(c.indptr, ours.indptr) or not np.array_equal(c.indices, ours.indices):
        print("mismatch pattern")
        return
    scale = max(float(np.abs(ours.data).max(initial=0.0)), 1.0)
    if float(np.abs(c.data - ours.data).max(initial=0.0)) > 1e-12 * scale:
        print("mismatch values")
        return
    nnz = c.nnz
    del c, ours

    # Each run makes its product afresh and frees it, as ours does.
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        c = a @ b
        del c
        times.append(time.perf_counter() - t0)
    print("ok %.9f %.9f %.9f %d" % (float(np.median(times)), max(times), min(times), nnz))


if __name__ == "__main__":
    main()
