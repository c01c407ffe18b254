#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tavlex/core/export.hpp"

namespace Tavlex {

class Matrix;

/// Dense vector of doubles. A value type: every operation returns a new
/// vector; the only in-place change is element assignment.
///
/// Sums run from 0.0 in index order, division multiplies by a reciprocal
/// computed once (while it is a normal double), and no multiply-add is
/// fused, so results are reproducible bit for bit.
class TAVLEX_API Vector {
  public:
    /// `n` elements, each `fill`. Throws std::length_error "vector too long"
    /// when `n` exceeds the largest storage a std::vector<double> can hold.
    explicit Vector(std::size_t n, double fill = 0.0);
    /// Takes the sequence over as the elements.
    explicit Vector(std::vector<double> data) noexcept : data_(std::move(data)) {}

    Vector(const Vector&) = default;
    Vector& operator=(const Vector&) = default;
    /// A move takes the elements over and leaves the source empty (length 0),
    /// so every later element access on it throws std::out_of_range.
    Vector(Vector&& other) noexcept : data_(std::move(other.data_)) { other.data_.clear(); }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            data_ = std::move(other.data_);
            other.data_.clear();
        }
        return *this;
    }
    ~Vector() = default;

    [[nodiscard]] std::size_t size() const noexcept { return data_.size(); }
    std::vector<double>& data() noexcept { return data_; }
    const std::vector<double>& data() const noexcept { return data_; }

    /// Bounds-checked element access; std::out_of_range past the end.
    double& operator[](std::size_t i);
    [[nodiscard]] double operator[](std::size_t i) const;

    /// Throws std::invalid_argument when the lengths differ.
    void check_same_size(const Vector& other) const;

    [[nodiscard]] Vector operator+(const Vector& other) const;
    [[nodiscard]] Vector operator-(const Vector& other) const;
    [[nodiscard]] Vector operator*(double s) const;
    /// Multiplies every element by 1.0 / s, computed once; where that
    /// reciprocal is not a normal double (|s| below about 5.6e-309 or above
    /// 2**1022), divides every element by s instead. std::invalid_argument
    /// when s == 0.0.
    [[nodiscard]] Vector operator/(double s) const;
    /// Flips every sign bit (0.0 becomes -0.0).
    [[nodiscard]] Vector operator-() const;

    /// Running sum of products in index order, from 0.0.
    [[nodiscard]] double dot(const Vector& other) const;
    [[nodiscard]] double norm() const;
    /// The vector times 1.0 / norm(); std::runtime_error when the norm is below 1e-18.
    [[nodiscard]] Vector normalized() const;
    /// Three-dimensional cross product; std::invalid_argument unless both have length 3.
    [[nodiscard]] Vector cross(const Vector& other) const;

    [[nodiscard]] double sum() const;
    /// std::runtime_error on an empty vector.
    [[nodiscard]] double mean() const;
    /// As Matrix::max and Matrix::min: the element std::max_element /
    /// std::min_element would point to; std::runtime_error on an empty vector.
    [[nodiscard]] double max() const;
    [[nodiscard]] double min() const;

    /// f applied to every element in index order; f is not called when empty.
    [[nodiscard]] Vector apply(std::function<double(double)> f) const;
    [[nodiscard]] Matrix as_column() const;
    [[nodiscard]] Matrix as_row() const;

    /// "Vector([e0, e1, ...])" with four decimals per element.
    [[nodiscard]] std::string repr() const;

  private:
    std::vector<double> data_;
};

}  // namespace Tavlex
