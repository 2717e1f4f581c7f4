// catalogue.cpp: the error catalogue as one table, one row per plug-in.
#include "gateway/catalogue.h"

namespace gw {
namespace {

// Holds one constant row for each plug-in with its argument limits, error identifiers, message
// texts and input names, and hands a row out by enumerator. The enumerators, the list of names and
// the rows must run in the same order, because the lookup is a plain array index; a compile-time
// walk over the names ties the three together. The constants ahead of the table are strings that
// several rows share, so a change to one reaches the rows that use it. A row that stops early
// takes the defaults set in entry.
constexpr const char* nin = "MATLAB:bond2:nInput";
// Used by the same thirteen rows as nin; spanlabel spells out its own pair of count identifiers.
// The identifier alone therefore does not tell which plug-in refused the call, and the texts
// beside it differ from row to row.
constexpr const char* nout = "MATLAB:bond1:nOutput";
// Seven of the rows with the MATLAB prefix use this one. Five others (pickslice, reindex, lscale,
// rscale, spanlabel) hold a null in that place.
constexpr const char* oom = "MATLAB:OutOfMemory";
// Shared by bond1_vals and bond1_vals_colidx alone. Merging it with oom would change what a caller
// that catches errors by identifier sees from those two.
constexpr const char* oom_compress = "MATLAB:compress:OutofMemory";
// None of the rows with this prefix sets an invalid_id, so their refusals are built from prefix
// and name: bond1_rowptr gives "MATLAB:bond1_rowptr:invalidInput". Renaming a row therefore
// renames its error identifier too.
constexpr const char* matlab = "MATLAB";  // the identifier prefix of the fourteen

// Rows in the order of enum plugin. The identifiers and texts are part of the plug-ins'
// interface and are kept letter for letter, odd as some are: the two count identifiers shared by
// plug-ins that compute different things, "MATLAB:compress:OutofMemory" with its lower-case "of",
// "One output required." beside "max 2 outputs required." and "Max 2 outputs required.".
constexpr entry table[] = {
    {"bond1_rowptr", matlab, 6, 1, nin, "6 inputs required.", nout, "1 output required.", oom,
     {"n", "m", "rowptr of A", "colidx of A", "rowptr of B", "colidx of B"}},
    {"bond1_colidx", matlab, 7, 1, nin, "7 inputs required.", nout, "1 output required.", oom,
     {"n", "m", "rowptr of A", "colidx of A", "rowptr of B", "colidx of B", "nnz"}},
    {"bond1_rowptr_grid", matlab, 6, 1, nin, "6 inputs required.", nout, "1 output required.", oom,
     {"n", "m", "rowptr of A", "colidx of A", "blkptr of B", "colidx of B"}},
    {"bond1_colidx_grid", matlab, 7, 1, nin, "7 inputs required.", nout, "1 output required.", oom,
     {"n", "m", "rowptr of A", "colidx of A", "blkptr of B", "colidx of B", "nnz"}},
    {"bond1_vals", matlab, 12, 1, nin, "12 inputs required.", nout, "One output required.", oom_compress,
     {"n", "m", "rowptr of A", "colidx of A", "vals of A", "rowptr of B", "colidx of B", "vals of B",
      "unused", "term count", "block", "sum_states"}},
    {"bond1_vals_colidx", matlab, 12, 2, nin, "12 inputs required.", nout, "max 2 outputs required.",
     oom_compress,
     {"n", "m", "rowptr of A", "colidx of A", "vals of A", "rowptr of B", "colidx of B", "vals of B",
      "unused", "nterms", "block", "sum_states"}},
    {"bond2_colidx", matlab, 13, 2, nin, "13 inputs required.", nout, "Max 2 outputs required.", oom,
     {"nrows", "nj1", "nk1", "nk2", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx", "c_rowptr",
      "c_colidx", "nnz_r", "nnz_t", "t_rowptr"}},
    {"outer2_pattern", matlab, 10, 2, nin, "10 inputs required.", nout, "Max 2 outputs required.", oom,
     {"nrows", "nj", "nk", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx", "nnz_r", "nnz_t",
      "t_rowptr"}},
    {"outer3_pattern", matlab, 12, 3, nin, "12 inputs required.", nout, "Max 3 outputs required.", oom,
     {"nrows", "nj", "nk", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx", "nnz_r", "nnz_t2",
      "nnz_t1", "t2_rowptr", "t1_rowptr"}},
    {"pickslice", matlab, 5, 3, nin, "5 inputs required.", nout, "Max 3 outputs required.", nullptr,
     {"rowptr", "colidx", "vals", "unused", "pick"}},
    {"reindex", matlab, 5, 3, nin, "5 inputs required.", nout, "Max 3 outputs required.", nullptr,
     {"rowptr", "colidx", "vals", "nrows", "order"}},
    {"lscale", matlab, 2, 1, nin, "2 inputs required.", nout, "Max 1 output required.", nullptr, {"A", "v"}},
    {"rscale", matlab, 2, 1, nin, "2 inputs required.", nout, "Max 1 output required.", nullptr, {"A", "v"}},
    {"spanlabel", matlab, 2, 1, "MATLAB:compress:nInput", "2 inputs required.", "MATLAB:compress:nOutput",
     "1 output required.", nullptr, {"blkptr", "L"}},
    {"bond1_product", "spk", 8, 3, "spk:nInput", "8 inputs required. Usage: [rowptrC, colidxC, valsC] = bond1_product(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB)", "spk:nOutput", "Max 3 outputs required. Usage: [rowptrC, colidxC, valsC] = bond1_product(n, m, rowptrA, colidxA, valsA, rowptrB, colidxB, valsB)",
     "spk:bond1_product:outOfMemory",
     {"n", "m", "rowptr of A", "colidx of A", "vals of A", "rowptr of B", "colidx of B", "vals of B"},
     &product_states_differ},
    {"bond1_pattern", "spk", 6, 2, "spk:nInput", "6 inputs required. Usage: [rowptrC, colidxC] = bond1_pattern(n, m, rowptrA, colidxA, rowptrB, colidxB)", "spk:nOutput", "Max 2 outputs required. Usage: [rowptrC, colidxC] = bond1_pattern(n, m, rowptrA, colidxA, rowptrB, colidxB)",
     "spk:bond1_pattern:outOfMemory", {"n", "m", "rowptr of A", "colidx of A", "rowptr of B", "colidx of B"}},
    {"bond2_product", "spk", 13, 3, "spk:nInput", "13 inputs required. Usage: [r_rowptr, r_colidx, r_vals] = bond2_product(nrows, nj1, nk1, nk2, a_rowptr, a_colidx, a_vals, b_rowptr, b_colidx, b_vals, c_rowptr, c_colidx, c_vals)", "spk:nOutput",
     "Max 3 outputs required. Usage: [r_rowptr, r_colidx, r_vals] = bond2_product(nrows, nj1, nk1, nk2, a_rowptr, a_colidx, a_vals, b_rowptr, b_colidx, b_vals, c_rowptr, c_colidx, c_vals)",
     "spk:bond2_product:outOfMemory",
     {"nrows", "nj1", "nk1", "nk2", "a_rowptr", "a_colidx", "a_vals", "b_rowptr", "b_colidx", "b_vals",
      "c_rowptr", "c_colidx", "c_vals"},
     &bond2_states_differ},
    {"bond2_pattern", "spk", 10, 4, "spk:nInput", "10 inputs required. Usage: [r_rowptr, r_colidx, t_rowptr, t_colidx] = bond2_pattern(nrows, nj1, nk1, nk2, a_rowptr, a_colidx, b_rowptr, b_colidx, c_rowptr, c_colidx)", "spk:nOutput",
     "Max 4 outputs required. Usage: [r_rowptr, r_colidx, t_rowptr, t_colidx] = bond2_pattern(nrows, nj1, nk1, nk2, a_rowptr, a_colidx, b_rowptr, b_colidx, c_rowptr, c_colidx)",
     "spk:bond2_pattern:outOfMemory",
     {"nrows", "nj1", "nk1", "nk2", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx", "c_rowptr", "c_colidx"}},
    {"outer2_pairs", "spk", 7, 4, "spk:nInput", "7 inputs required. Usage: [r_rowptr, r_colidx, t_rowptr, t_colidx] = outer2_pairs(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)", "spk:nOutput",
     "Max 4 outputs required. Usage: [r_rowptr, r_colidx, t_rowptr, t_colidx] = outer2_pairs(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)",
     "spk:outer2_pairs:outOfMemory", {"nrows", "nj", "nk", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx"}},
    {"outer3_triples", "spk", 7, 6, "spk:nInput", "7 inputs required. Usage: [r_rowptr, r_colidx, t2_rowptr, t2_colidx, t1_rowptr, t1_colidx] = outer3_triples(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)", "spk:nOutput",
     "Max 6 outputs required. Usage: [r_rowptr, r_colidx, t2_rowptr, t2_colidx, t1_rowptr, t1_colidx] = outer3_triples(nrows, nj, nk, a_rowptr, a_colidx, b_rowptr, b_colidx)",
     "spk:outer3_triples:outOfMemory", {"nrows", "nj", "nk", "a_rowptr", "a_colidx", "b_rowptr", "b_colidx"}},
    // Beside the plug-ins: the host's own matrices in and out.
    {"spk_mtimes", "spk", 2, 1, "spk:nInput", "2 inputs required. Usage: C = spk_mtimes(A, B)", "spk:nOutput", "1 output required. Usage: C = spk_mtimes(A, B)",
     "spk:mtimes:outOfMemory", {"A", "B"}, &mtimes_states, -1, "spk:from_sparse:invalidInput"},
    {"spk_from_sparse", "spk", 1, 4, "spk:nInput", "1 input required. Usage: [rowptr, colidx, vals, sz] = spk_from_sparse(A)", "spk:nOutput", "Max 4 outputs required. Usage: [rowptr, colidx, vals, sz] = spk_from_sparse(A)",
     "spk:from_sparse:outOfMemory", {"A"}, &states_differ, -1, "spk:from_sparse:invalidInput"},
    {"spk_to_sparse", "spk", 4, 1, "spk:nInput", "2 to 4 inputs required. Usage: A = spk_to_sparse(rowptr, colidx[, vals[, sz]])", "spk:nOutput", "1 output required. Usage: A = spk_to_sparse(rowptr, colidx[, vals[, sz]])",
     "spk:to_sparse:outOfMemory", {"rowptr", "colidx", "vals", "sz"}, &states_differ, 2, "spk:to_sparse:invalidInput"},
    {"spk_sortrows", "spk", 3, 3, "spk:nInput", "2 or 3 inputs required. Usage: [rowptr, colidx, vals] = spk_sortrows(rowptr, colidx[, vals])", "spk:nOutput", "Max 3 outputs required. Usage: [rowptr, colidx, vals] = spk_sortrows(rowptr, colidx[, vals])",
     "spk:sortrows:outOfMemory", {"rowptr", "colidx", "vals"}, &states_differ, 2, "spk:sortrows:invalidInput"},
    {"spk_from_entries", "spk", 4, 3, "spk:nInput", "4 inputs required. Usage: [rowptr, colidx, vals] = spk_from_entries(i, J, V, R)", "spk:nOutput", "Max 3 outputs required. Usage: [rowptr, colidx, vals] = spk_from_entries(i, J, V, R)",
     "spk:from_entries:outOfMemory", {"i", "J", "V", "R"}, &states_differ, -1, "spk:from_entries:invalidInput"},
    {"spk_check_layout", "spk", 6, 1, "spk:nInput", "2 to 6 inputs required. Usage: nnz = spk_check_layout(rowptr, colidx[, vals, extents, sorted, nrows])", "spk:nOutput", "Max 1 output required. Usage: nnz = spk_check_layout(rowptr, colidx[, vals, extents, sorted, nrows])",
     "spk:check:outOfMemory", {"rowptr", "colidx", "vals", "extents", "sorted", "nrows"}, &states_differ, 2,
     "spk:check:invalidInput"},
    {"spk_regroup", "spk", 7, 4, "spk:nInput", "5 to 7 inputs required. Usage: [rowptrC, colidxC, valsC, rowsC] = spk_regroup(rowptr, colidx, vals, extents, to_rows[, occupied[, rows]])", "spk:nOutput", "Max 4 outputs required. Usage: [rowptrC, colidxC, valsC, rowsC] = spk_regroup(rowptr, colidx, vals, extents, to_rows[, occupied[, rows]])",
     "spk:regroup:outOfMemory", {"rowptr", "colidx", "vals", "extents", "to_rows", "occupied", "rows"}, &states_differ, 5,
     "spk:regroup:invalidInput"},
};

// A comparison written out by hand because std::strcmp is not constexpr and this one has to run
// inside a static_assert. Both arguments must be non-null and end in a zero byte.
constexpr bool same_name(const char* a, const char* b)
{
    while (*a && *a == *b) a++, b++;
    // The walk stops at the first difference or at the end of a, so the two characters are equal
    // here only when both strings ended together. For "bond1_vals" against "bond1_vals_colidx" it
    // stops at the zero byte against '_', which gives false: a prefix is no match.
    return *a == *b;
}

// Every plug-in of the list has its row, in list order.
constexpr bool rows_follow_the_list()
{
    // The count has to be compared before the loop, which runs to plugin_count. With a row too
    // few, table[i] would be read past its end, which is no constant expression, and the build
    // would stop on that instead of on the message of the assertion.
    if (sizeof table / sizeof table[0] != plugin_count) return false;
    // Equal counts do not show two swapped rows. Comparing name by name at the same position does,
    // and it is the position that the lookup depends on.
    for (int i = 0; i < plugin_count; i++)
        if (!same_name(table[i].name, plugin_names[i])) return false;
    // Reached when each position holds the same name in both lists. The names are all that is
    // compared: argument counts, identifiers and input names of a row have to be kept right by
    // hand.
    return true;
}
// Evaluated at compile time, so a plug-in added to plugins.def without its row, or with the row in
// another place, does not build. When adding one, put the row at the position of its line in the
// list.
static_assert(rows_follow_the_list(), "gateway/plugins.def and the catalogue's rows differ");

}  // namespace

// The enumerators count up from 0 without gaps, so the value is the row number: bond1_vals, the
// fifth, is table[4]. There is no range check, so p must be a real enumerator and not a cast from
// some integer. The reference is to static data and stays valid for the whole run, which lets a
// frame keep it.
const entry& catalogue(plugin p) { return table[static_cast<int>(p)]; }

}  // namespace gw
