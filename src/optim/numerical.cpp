#include "tavlex/optim/numerical.hpp"

#include <cstddef>

namespace Tavlex::optim {

namespace {

// A fresh copy of x with `di` added to component i. Every evaluation gets its
// own point, so nothing the objective sees is shared with the caller's x.
Vector shifted(const Vector& x, std::size_t i, double di) {
    Vector p = x;
    double* e = p.data().data();
    e[i] = e[i] + di;
    return p;
}

// A fresh copy of x with `di` added to component i and `dj` to component j.
Vector shifted(const Vector& x, std::size_t i, double di, std::size_t j, double dj) {
    Vector p = x;
    double* e = p.data().data();
    e[i] = e[i] + di;
    e[j] = e[j] + dj;
    return p;
}

}  // namespace

Vector numerical_grad(const Objective& f, const Vector& x, double eps) {
    const std::size_t n = x.size();
    Vector g(n);
    // The backward point adds -eps: x[i] + (-eps) is by IEEE definition the
    // same operation as x[i] - eps, so one helper builds both points.
    for (std::size_t i = 0; i < n; ++i) {
        const double f_plus = f(shifted(x, i, eps));
        const double f_minus = f(shifted(x, i, -eps));
        g.data()[i] = (f_plus - f_minus) / (eps + eps);
    }
    return g;
}

Matrix numerical_hessian(const Objective& f, const Vector& x, double h) {
    const std::size_t n = x.size();
    Matrix H(n, n, 0.0);
    double* hs = H.data();  // n x n, so every (i, j) below is in range
    const double f0 = f(x);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            if (j == i) {
                const double f_plus = f(shifted(x, i, h));
                const double f_minus = f(shifted(x, i, -h));
                hs[i * n + i] = (f_minus + (f_plus - (f0 + f0))) / (h * h);
            } else {
                const double f_pp = f(shifted(x, i, h, j, h));
                const double f_pm = f(shifted(x, i, h, j, -h));
                const double f_mp = f(shifted(x, i, -h, j, h));
                const double f_mm = f(shifted(x, i, -h, j, -h));
                const double c = (f_mm + ((f_pp - f_pm) - f_mp)) / ((h * 4.0) * h);
                hs[i * n + j] = c;
                hs[j * n + i] = c;
            }
        }
    }
    return H;
}

}  // namespace Tavlex::optim
