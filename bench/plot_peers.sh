#!/usr/bin/env bash
# plot_peers.sh TABLE PNG: the W1 scaling rows of bench_peers' first pattern ratio table (its stdout in TABLE)
# as ns per candidate against n, one line per candidate, written to PNG with gnuplot.
set -euo pipefail
table=$1 png=$2
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# the first pattern table's rows (the pair in fresh memory) "W1 n=25k ... ns/cand CSparse GrB-1t
# GrB-Nt Eigen 1t/Nt GrB/Nt reps" (13 fields, the first row of each n): peers' ns/cand are their
# ratio times ours; ours on N threads is ours over its speed-up.
awk 'NF == 13 && $1 == "W1" && $2 ~ /^n=[0-9]+k$/ && !seen[$2]++ { n = $2; sub("n=", "", n); sub("k", "000", n);
       ours = $6; printf "%s %s %s %s %s %s %s\n", n, ours, $7 * ours, $8 * ours, $9 * ours, $10 * ours, ours / $11 }' \
  "$table" >"$data"
gnuplot <<GP
set terminal pngcairo size 900,560 noenhanced
set output "$png"
set title "C = A*B pattern (the pair), W1 (n x n, 8 random entries a row), fresh memory: time per candidate"
set xlabel "n (rows of A and B)"
set ylabel "ns per candidate"
set logscale x
set key top left
set grid
plot "$data" using 1:2 with linespoints title "ours, 1 thread", \
     "$data" using 1:7 with linespoints title "ours, N threads", \
     "$data" using 1:3 with linespoints title "CSparse", \
     "$data" using 1:4 with linespoints title "GraphBLAS, 1 thread", \
     "$data" using 1:5 with linespoints title "GraphBLAS, N threads", \
     "$data" using 1:6 with linespoints title "Eigen"
GP
