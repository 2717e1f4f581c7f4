function calls = long_calls()
%LONG_CALLS  Long calls of the plug-ins, for the interrupt tests: an N-by-3 cell array of
%   {name, setup, call}: setup makes the inputs, call (one statement) assigns r and runs for
%   tens of seconds on inputs of a few hundred MB at most. (The row utilities, the scalings
%   and spk_check_layout read or move only their data, so no call of theirs runs that long.)
  calls = {
    % 20 000 states summed in blocks of one, 5e6 terms: 1e11 additions
    'bond1_vals', 'S = 20000; E = 100; rpA = int64([1; E+1]); ciA = ones(E, 1, ''int64''); vA = rand(S, E); rpB = int64([1; 50001]);', ...
      'r = bond1_vals(int64(1), [], rpA, ciA, vA, rpB, [], [], [], zeros(E*50000, 0), int64(1), 1);'
    'bond1_vals_colidx', 'S = 20000; E = 100; rpA = int64([1; E+1]); ciA = ones(E, 1, ''int64''); vA = rand(S, E); rpB = int64([1; 50001]); ciB = int64((1:50000)'');', ...
      '[r, c] = bond1_vals_colidx(int64(1), [], rpA, ciA, vA, rpB, ciB, [], [], E*50000, int64(1), 1);'
    % 2e5 entries of A, each reaching C's row of 2e5 columns: 4e10 candidates, 2e5 pairs of T
    'bond2_colidx', 'k = 200000; rpA = int64([1; k+1]); ciA = ones(k, 2, ''int64''); rpC = int64([1; k+1]); ciC = int64((1:k)''); rpB = int64([1; 2]); ciB = int64(1);', ...
      '[r, t] = bond2_colidx(int64(1), int64(1), int64(1), int64(k), rpA, ciA, rpB, ciB, rpC, ciC, int64(k), int64(k), int64([1; k+1]));'
    % 2e5 entries of A, each reaching C's row of 2e5 columns and B's row of 1: 8e10 candidates, one state
    'bond2_product', 'k = 200000; rpA = int64([1; k+1]); ciA = ones(k, 2, ''int64''); vA = ones(1, k); rpC = int64([1; k+1]); ciC = int64((1:k)''); vC = ones(1, k); rpB = int64([1; 2]); ciB = int64(1);', ...
      '[p, r, v] = bond2_product(int64(1), int64(1), int64(1), int64(k), rpA, ciA, vA, rpB, ciB, 1, rpC, ciC, vC);'
    % 1e7 entries of A on B's row of 3600 columns: 3.6e10 candidates, 6.5e6 sorted pairs
    'outer2_pattern', 'k = 3600; E = 1e7; rpA = int64([1; E+1]); ciA = ones(E, 2, ''int64''); rpB = int64([1; k+1]); ciB = int64((1:k)'');', ...
      '[r, t] = outer2_pattern(int64(1), int64(1), int64(k), rpA, ciA, rpB, ciB, int64(k*(k+1)/2), int64(k), int64([1; k+1]));'
    % the same two calls counting their results first
    'bond2_pattern', 'k = 200000; rpA = int64([1; k+1]); ciA = ones(k, 2, ''int64''); rpC = int64([1; k+1]); ciC = int64((1:k)''); rpB = int64([1; 2]); ciB = int64(1);', ...
      '[rp, r, tp, t] = bond2_pattern(int64(1), int64(1), int64(1), int64(k), rpA, ciA, rpB, ciB, rpC, ciC);'
    'outer2_pairs', 'k = 3600; E = 1e7; rpA = int64([1; E+1]); ciA = ones(E, 2, ''int64''); rpB = int64([1; k+1]); ciB = int64((1:k)'');', ...
      '[rp, r, tp, t] = outer2_pairs(int64(1), int64(1), int64(k), rpA, ciA, rpB, ciB);'
    % 1e7 entries of A on B's row of 200 columns: 2e9 candidates of T1, then 1.4e6 sorted
    % triples of R (its table 64 MB), 4 s
    'outer3_triples', 'k = 200; E = 1e7; rpA = int64([1; E+1]); ciA = ones(E, 3, ''int64''); rpB = int64([1; k+1]); ciB = int64((1:k)'');', ...
      '[rp, r, t2p, t2, t1p, t1] = outer3_triples(int64(1), int64(1), int64(k), rpA, ciA, rpB, ciB);'
    % 4000 x 1250 sparse ones times their transpose: 2e10 terms counted, then summed, into 1.6e7 entries
    'spk_mtimes', 'A = sparse(ones(4000, 1250)); B = A'';', 'r = spk_mtimes(A, B);'
    % 2e6 rows whose block covers all 1e5 labels: 2e11 labels written
    'spanlabel', 'R = 2000000; L = 100000; bp = [ones(R, 1, ''int64''), (L+1)*ones(R, 1, ''int64'')];', ...
      'r = spanlabel(bp, L);'
    % (The converters' inputs are made in the call, so that Octave, which saves its workspace
    % on SIGTERM, has little to save.)
    % 3e6 entries in one row whose 12 index columns differ in the last alone: two sorts of
    % 3e6 tuples, each comparison reading all 12 (at random places), 10 s
    'spk_from_entries', 'E = 3e6;', ...
      '[p, r] = spk_from_entries(ones(E, 1, ''int64''), [ones(E, 11, ''int64''), int64(randi(1e9, E, 1))], [], 1);'
    % one row of 4e6 such tuples of 10 columns, sorted: 6 s
    'spk_sortrows', 'E = 4e6;', ...
      '[p, r] = spk_sortrows(int64([1; E+1]), [ones(E, 9, ''int64''), int64(randi(1e9, E, 1))]);'
    % 400 full 4000-by-4000 states (one array of zeros, shared): 2e10 elements walked, 16 s
    'spk_from_sparse', 'n = 4000;', ...
      '[p, c, r] = spk_from_sparse(repmat({zeros(n)}, 1, 400));'
    % 1e7 empty rows with 1000 states: 1e10 rows walked, 15 s
    'spk_to_sparse', 'R = 1e7;', ...
      'r = spk_to_sparse(ones(R+1, 1, ''int64''), zeros(0, 1, ''int64''), zeros(1000, 0), [R 1]);'
    % 2^25 empty rows, each read as 32 modes (25 of extent 2) in both passes: 2e9 divisions, 6 s
    'spk_regroup', 'R = 2^25;', ...
      '[p, r] = spk_regroup(ones(R+1, 1, ''int64''), zeros(0, 0, ''int64''), [], [2*ones(1, 25) ones(1, 7)], []);'
  };
end
