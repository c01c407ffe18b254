#pragma once

// Building element storage in a single pass.
//
// std::vector<double>(n) writes n zeros that an element-wise result then
// overwrites: on large operands that first pass costs as much as the
// operation itself. Inserting an iterator range into reserved storage instead
// constructs every element from its final value, in a loop the compiler
// vectorises like a plain one.

#include <cstddef>
#include <iterator>
#include <vector>

#include "core/detail/kernels/storage.hpp"

namespace Tavlex::detail {

/// Iterator over the values f(0), f(1), ...: dereferencing position i calls
/// f(i) and returns the value, not a reference. It offers every random-access
/// operation and carries the random-access tag, so that std::vector's range
/// insert measures the range once and fills it in one pass; but since
/// `reference` is a value, it is strictly no C++17 forward iterator, and
/// nothing beyond that insert (algorithms that take addresses of elements,
/// or assign through the iterator) may rely on it.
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
    double operator[](difference_type k) const { return (*f_)(i_ + static_cast<std::size_t>(k)); }
    IndexedValues& operator++() noexcept {
        ++i_;
        return *this;
    }
    IndexedValues operator++(int) noexcept {
        IndexedValues before = *this;
        ++i_;
        return before;
    }
    IndexedValues& operator--() noexcept {
        --i_;
        return *this;
    }
    IndexedValues operator--(int) noexcept {
        IndexedValues before = *this;
        --i_;
        return before;
    }
    IndexedValues& operator+=(difference_type k) noexcept {
        i_ += static_cast<std::size_t>(k);
        return *this;
    }
    IndexedValues& operator-=(difference_type k) noexcept {
        i_ -= static_cast<std::size_t>(k);
        return *this;
    }
    IndexedValues operator+(difference_type k) const noexcept {
        return IndexedValues(i_ + static_cast<std::size_t>(k), f_);
    }
    IndexedValues operator-(difference_type k) const noexcept {
        return IndexedValues(i_ - static_cast<std::size_t>(k), f_);
    }
    difference_type operator-(const IndexedValues& other) const noexcept {
        return static_cast<difference_type>(i_ - other.i_);
    }
    bool operator==(const IndexedValues& other) const noexcept { return i_ == other.i_; }
    bool operator!=(const IndexedValues& other) const noexcept { return i_ != other.i_; }
    bool operator<(const IndexedValues& other) const noexcept { return i_ < other.i_; }
    bool operator>(const IndexedValues& other) const noexcept { return i_ > other.i_; }
    bool operator<=(const IndexedValues& other) const noexcept { return i_ <= other.i_; }
    bool operator>=(const IndexedValues& other) const noexcept { return i_ >= other.i_; }

  private:
    std::size_t i_;
    const F* f_;
};

/// Appends f(0), f(1), ..., f(n - 1) to `storage`: each element computed
/// once and written once, in place when the capacity suffices. f must be a
/// pure function of its index.
template <class F>
void append_generated(std::vector<double>& storage, std::size_t n, F f) {
    storage.insert(storage.end(), IndexedValues<F>(0, &f), IndexedValues<F>(n, &f));
}

/// The vector {f(0), f(1), ..., f(n - 1)}, built in one pass (no zero fill
/// first) in storage from reserve_doubles.
template <class F>
std::vector<double> generate_doubles(std::size_t n, F f) {
    std::vector<double> storage = reserve_doubles(n);
    append_generated(storage, n, f);
    return storage;
}

}  // namespace Tavlex::detail
