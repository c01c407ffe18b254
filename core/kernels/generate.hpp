#pragma once

// Building element storage in a single pass.
//
// std::vector<double>(n) writes n zeros that an element-wise result then
// overwrites: on large operands that first pass costs as much as the
// operation itself. Constructing the vector from an iterator range instead
// lets the standard library allocate once and construct every element from
// its final value, a loop the compiler vectorises like a plain one.

#include <cstddef>
#include <iterator>
#include <vector>

namespace Tavlex::detail {

/// Random-access iterator whose element at index i is f(i); only what the
/// vector's range constructor needs (distance, dereference, increment).
template <class F>
class IndexedValues {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    IndexedValues(std::size_t i, const F* f) noexcept : i_(i), f_(f) {}

    double operator*() const { return (*f_)(i_); }
    IndexedValues& operator++() noexcept {
        ++i_;
        return *this;
    }
    IndexedValues operator++(int) noexcept {
        IndexedValues before = *this;
        ++i_;
        return before;
    }
    difference_type operator-(const IndexedValues& other) const noexcept {
        return static_cast<difference_type>(i_ - other.i_);
    }
    bool operator==(const IndexedValues& other) const noexcept { return i_ == other.i_; }
    bool operator!=(const IndexedValues& other) const noexcept { return i_ != other.i_; }

  private:
    std::size_t i_;
    const F* f_;
};

/// The vector {f(0), f(1), ..., f(n - 1)}: each element computed once and
/// written once (no zero fill first). f must be a pure function of i.
template <class F>
std::vector<double> generate_doubles(std::size_t n, F f) {
    return std::vector<double>(IndexedValues<F>(0, &f), IndexedValues<F>(n, &f));
}

}  // namespace Tavlex::detail
