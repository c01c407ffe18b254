#include "ode/detail/stage_arithmetic.hpp"

#include <cstddef>
#include <vector>

namespace Tavlex::ode::detail {

namespace {

// out[i] = out[i] + c × k[i] for every i. Two roundings per element: the build
// forbids fusing them into a multiply-add, which would change the results.
void add_term(std::vector<double>& out, const Scaled& term) {
    const double c = term.coeff;
    const double* k = term.k.data().data();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = out[i] + c * k[i];
}

}  // namespace

void scale_in_place(Vector& k, double h) {
    for (double& value : k.data()) value = h * value;
}

void combine(Vector& out, const Vector& base, std::initializer_list<Scaled> terms) {
    // Every partial sum has base's length, so each check is base against k.
    for (const Scaled& term : terms) base.check_same_size(term.k);
    if (&out != &base) out.data() = base.data();
    for (const Scaled& term : terms) add_term(out.data(), term);
}

void combine(Vector& out, Scaled first, std::initializer_list<Scaled> terms) {
    for (const Scaled& term : terms) first.k.check_same_size(term.k);
    const std::vector<double>& k = first.k.data();
    out.data().resize(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) out.data()[i] = first.coeff * k[i];
    for (const Scaled& term : terms) add_term(out.data(), term);
}

}  // namespace Tavlex::ode::detail
