#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tavlex/core/export.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex {

/// Dense row-major matrix of doubles: element (i, j) is at i * cols + j.
/// A value type that owns its elements and never shares them.
///
/// Element-wise operations and reductions walk the storage in order; sums
/// start at 0.0, division multiplies by a reciprocal computed once (while it
/// is a normal double), and no multiply-add is fused, so results are
/// reproducible bit for bit.
class TAVLEX_API Matrix {
  public:
    /// rows x cols elements, each `fill`. Throws std::length_error when the
    /// element count overflows or exceeds what a std::vector<double> can hold.
    Matrix(std::size_t rows, std::size_t cols, double fill = 0.0);
    /// Elements row by row from `data`; std::invalid_argument when
    /// data.size() != rows * cols.
    Matrix(std::size_t rows, std::size_t cols, std::vector<double> data);

    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;
    /// A move takes the elements over and leaves the source 0 x 0, so every
    /// later element access on it throws std::out_of_range. (The member-wise
    /// move would keep the source's shape over empty storage.)
    Matrix(Matrix&& other) noexcept
        : rows_(std::exchange(other.rows_, 0)),
          cols_(std::exchange(other.cols_, 0)),
          data_(std::move(other.data_)) {
        other.data_.clear();
    }
    Matrix& operator=(Matrix&& other) noexcept {
        if (this != &other) {
            rows_ = std::exchange(other.rows_, 0);
            cols_ = std::exchange(other.cols_, 0);
            data_ = std::move(other.data_);
            other.data_.clear();
        }
        return *this;
    }
    ~Matrix() = default;

    [[nodiscard]] static Matrix zeros(std::size_t rows, std::size_t cols);
    [[nodiscard]] static Matrix ones(std::size_t rows, std::size_t cols);
    [[nodiscard]] static Matrix eye(std::size_t n);

    [[nodiscard]] std::size_t rows() const noexcept { return rows_; }
    [[nodiscard]] std::size_t cols() const noexcept { return cols_; }
    [[nodiscard]] std::pair<std::size_t, std::size_t> shape() const noexcept {
        return {rows_, cols_};
    }

    /// Bounds-checked element access; std::out_of_range outside the shape.
    double& operator()(std::size_t i, std::size_t j);
    [[nodiscard]] double operator()(std::size_t i, std::size_t j) const;

    /// Raw row-major storage, for kernels whose indices provably stay in range.
    double* data() noexcept { return data_.data(); }
    const double* data() const noexcept { return data_.data(); }

    /// Copy of row i / column j; std::out_of_range when out of the shape.
    [[nodiscard]] std::vector<double> row(std::size_t i) const;
    [[nodiscard]] std::vector<double> col(std::size_t j) const;

    [[nodiscard]] Matrix operator+(const Matrix& other) const;
    [[nodiscard]] Matrix operator-(const Matrix& other) const;
    [[nodiscard]] Matrix operator*(double s) const;
    /// Multiplies every element by 1.0 / s, computed once; where that
    /// reciprocal is not a normal double for a finite non-zero s (|s| below
    /// about 5.6e-309 or above 2**1022), divides every element by s instead.
    /// Division by zero gives IEEE infinities and NaN.
    [[nodiscard]] Matrix operator/(double s) const;
    /// Flips every sign bit (0.0 becomes -0.0).
    [[nodiscard]] Matrix operator-() const;

    /// this x other, each C(i, k) accumulated from 0.0 over j in increasing
    /// order; std::invalid_argument unless cols() == other.rows().
    [[nodiscard]] Matrix matmul(const Matrix& other) const;
    [[nodiscard]] Matrix transpose() const;
    /// f applied to every element in storage order; never called when empty.
    [[nodiscard]] Matrix apply(std::function<double(double)> f) const;

    [[nodiscard]] double sum() const;
    [[nodiscard]] double norm_frobenius() const;
    /// The element std::max_element / std::min_element would point to: the
    /// first one in storage order that no later element beats under `<` (so a
    /// NaN in first position is returned, later NaNs are skipped, and of 0.0
    /// and -0.0 the first met wins). std::runtime_error when there is none.
    [[nodiscard]] double max() const;
    [[nodiscard]] double min() const;

    /// The text form: a header line and one bracketed line per row.
    [[nodiscard]] std::string repr() const;

  private:
    std::size_t rows_;
    std::size_t cols_;
    std::vector<double> data_;
};

/// A x; std::invalid_argument unless x.size() == A.cols(). Each y[i] is
/// accumulated from 0.0 over j in increasing order.
[[nodiscard]] TAVLEX_API Vector matvec(const Matrix& A, const Vector& x);

}  // namespace Tavlex
