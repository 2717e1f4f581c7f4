// scale.h: diagonal scaling of dense matrices, diag(v)*A and A*diag(v), and the shape test of v.
//
// The scalings are checked: they refuse, with a fault naming the plug-in's input (the view's
// arg), a short output or a short vector. They never allocate.
#pragma once

#include "layout.h"

namespace spk {

// What the scaling plug-ins make of their vector v of a x b, for a matrix that needs len values.
enum class vector_shape { accepted, not_a_vector, incompatible };

// The shape test on counts alone: a x b is a vector of len values, or a single value for len 1.
vector_shape check_vector_shape(index a, index b, index len);

// The shape test, and then the values it cannot see: a v that passes but holds fewer than len
// values (one value for len > 1; an empty v while A has elements) is incompatible.
vector_shape check_scale_vector(index a, index b, index len, index a_elements);

// C = diag(v)*A: c(i,j) = a(i,j)*v(i). c[>= m*n] column-major, v[>= m] when A is not empty.
status scale_rows(const dense_in& a, value_in v, value_out c, const run_opts& opts = {});

// C = A*diag(v): c(i,j) = a(i,j)*v(j). c[>= m*n] column-major, v[>= n] when A is not empty.
status scale_columns(const dense_in& a, value_in v, value_out c, const run_opts& opts = {});

// opts.stop: a long scaling stops early when asked (status interrupted), after a few million
// elements at most. With opts.threads > 1 and at least scale_threads_from elements, the
// elements in one range a thread; C is the same for every count.
extern index scale_threads_from;

}  // namespace spk
