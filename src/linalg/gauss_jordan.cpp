#include "tavlex/linalg/gauss_jordan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "linalg/detail/errors.hpp"
#include "tavlex/linalg/lu.hpp"

namespace Tavlex::linalg {

Vector gauss_jordan(Matrix A, Vector b) {
    // 1. One message for both shape faults.
    const std::size_t n = A.rows();
    if (A.cols() != n || b.size() != n) throw detail::gauss_jordan_bad_shape();

    // 2. The augmented matrix [A | b], n x (n + 1). All indices below stay in
    // 0 .. n-1 for rows and 0 .. n for columns, so the storage is read raw.
    const std::size_t w = n + 1;
    Matrix M(n, w, 0.0);
    double* const m = M.data();
    const double* const a = A.data();
    for (std::size_t i = 0; i < n; ++i) {
        std::copy(a + i * n, a + (i + 1) * n, m + i * w);
        m[i * w + n] = b.data()[i];
    }

    for (std::size_t c = 0; c < n; ++c) {
        // 3.1 Pivot search: strictly larger magnitude only, so ties keep the
        // upper row and NaN never wins.
        std::size_t p = c;
        for (std::size_t i = c + 1; i < n; ++i) {
            if (std::fabs(m[i * w + c]) > std::fabs(m[p * w + c])) p = i;
        }

        // 3.2 The absolute threshold of lu; false for NaN.
        if (std::fabs(m[p * w + c]) < kPivotThreshold) throw detail::gauss_jordan_singular();

        // 3.3 Bring the pivot row up (all n + 1 columns).
        double* const m_c = m + c * w;
        if (p != c) std::swap_ranges(m_c, m_c + w, m + p * w);

        // 3.4 Normalise the pivot row from column c on (the columns left of it
        // are already zero). A true division per element: multiplying by 1 / d
        // would round differently.
        const double d = m_c[c];
        for (std::size_t k = c; k <= n; ++k) m_c[k] = m_c[k] / d;

        // 3.5 Eliminate column c from every other row, above as well as below,
        // each with its multiplier read once.
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            double* const m_r = m + r * w;
            const double f = m_r[c];
            for (std::size_t k = c; k <= n; ++k) m_r[k] = m_r[k] - f * m_c[k];
        }
    }

    // 4. The solution is the last column.
    Vector x(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) x.data()[i] = m[i * w + n];
    return x;
}

}  // namespace Tavlex::linalg
