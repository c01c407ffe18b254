#pragma once

// Division of every element by one number, the rule Matrix and Vector share.
//
// A multiplication costs less than a division, so the elements are multiplied
// by the reciprocal r = 1.0 / s, computed once: the result may then differ
// from a / s in the last bit, and that is the defined result. The reciprocal
// only stands in for s while it is a normal double, though. For a finite s
// with |s| below about 5.6e-309, r overflows to infinity (1e-300 / 1e-310
// would give inf instead of 1e10, and 0.0 NaN instead of 0.0); for |s| above
// 2**1022, r is subnormal and has lost bits, which every product inherits.
// There each element is divided by s instead. s = 0, an infinity or NaN keep
// the multiplication: its IEEE results are the ones documented for them.

#include <cstddef>
#include <vector>

namespace Tavlex::detail {

/// {a[0] / s, ..., a[n - 1] / s} by the rule above, in one pass.
std::vector<double> divided_doubles(const double* a, std::size_t n, double s);

}  // namespace Tavlex::detail
