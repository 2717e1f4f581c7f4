% Sparse tensor kernels (spk), version 1.0.0
%
% Compiled kernels (tensors in compressed-row form, index arrays int64 or uint64, 1-based)
%   bond1_rowptr       - Row pointers of the pattern of C = A*B.
%   bond1_colidx       - Column indices of C = A*B, each row in order of first discovery.
%   bond1_rowptr_grid  - Pointer grid of C = A*B when B's rows are split into blocks.
%   bond1_colidx_grid  - Column indices of that C, block by block.
%   bond1_pattern      - Row pointers and column indices of C = A*B in one call.
%   bond1_vals         - A's values along the product terms of A*B, per state or summed.
%   bond1_vals_colidx  - The same, and each term's column of C.
%   bond1_product      - C = A*B with S states: rowptr, colidx and S-by-nnz values of C.
%   bond2_colidx       - Column pairs of A contracted with kron(B, C), and of the intermediate.
%   bond2_product      - R = A*kron(B, C) with S states: rowptr, column pairs and values of R.
%   outer2_pattern     - Ranked column pairs (k2 <= k1) of A contracted with kron(B, B), unsorted.
%   outer3_pattern     - Ranked column triples (k3 <= k2 <= k1) of A with kron(B, B, B), unsorted.
%   bond2_pattern      - Row pointers and column pairs of A with kron(B, C) in one call.
%   outer2_pairs       - outer2_pattern's pairs with every count and row pointer, in one call.
%   outer3_triples     - outer3_pattern's triples with every count and row pointer, in one call.
%   pickslice          - Listed rows of a sparse tensor, all index columns and states.
%   reindex            - The rows of a sparse tensor in a given order.
%   lscale             - diag(v)*A of a dense matrix.
%   rscale             - A*diag(v) of a dense matrix.
%   spanlabel          - The block number of every stored entry of a pointer grid.
%
% Sparse matrices (compiled)
%   spk_mtimes         - Sparse product C = A*B, the host's result, one or several states.
%   spk_from_sparse    - Compressed-row arrays of a sparse matrix or of S states of one size.
%   spk_to_sparse      - Sparse matrices, one a state, from compressed-row arrays.
%   spk_sortrows       - Every row of a compressed-row tensor in increasing column order.
%   spk_from_entries   - Compressed-row arrays of a list of entries.
%   spk_check          - Check a compressed-row layout in full and name its first fault.
%   spk_regroup        - Move modes of a compressed-row tensor between its row and its index columns.
%   spk_check_layout   - Compiled layout check under spk_check: raises the layout's first fault.
%
% Set-up
%   spk_build          - Builds the compiled kernels with the host's own mex.
%   spk_setup          - Puts the kernels, their help and the spk_* functions on the path.
%   spk_threads        - The number of threads of the kernels (SPK_THREADS): reports or sets it.
%   spk_verbose        - Make every compiled call print one line of what it did.
%   spk                - This list (HELP SPK).
%
% The environment variable SPK_THREADS (1..256), or SPK_THREADS(N), sets the threads of the
% kernels that use them; the results are identical for every count.

%!test
%! ## the list is the one help spk shows, and names functions that are on the path
%! contents = fileread (fullfile (fileparts (which ('spk')), 'Contents.m'));
%! listed = regexp (contents, '^%   ([a-z0-9_]+) +- ', 'tokens', 'lineanchors');
%! listed = sort (cellfun (@(t) t{1}, listed, 'uniformoutput', false));
%! shown = regexp (get_help_text ('spk'), '^ *([a-z0-9_]+) +- ', 'tokens', 'lineanchors');
%! assert (listed, sort (cellfun (@(t) t{1}, shown, 'uniformoutput', false)));
%! assert (all (cellfun (@(f) any (exist (f) == [2 3]), listed)));
