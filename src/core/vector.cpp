/*
 * Implements a vector of doubles: element access with bounds checks, element-wise arithmetic,
 * reductions, and conversion to matrices and to text. Element-wise results are built in one pass
 * through generate_doubles via map_elements and zip_elements. Binary operations call
 * check_same_size before zipping. sum and dot use plain loops in index order so their rounding is
 * reproducible. max and min hand the data to the dense kernels of the best instruction set.
 */
#include "tavlex/core/vector.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "core/detail/errors.hpp"
#include "core/detail/kernels/dense.hpp"
#include "core/detail/kernels/generate.hpp"
#include "core/detail/kernels/quotient.hpp"
#include "core/detail/kernels/storage.hpp"
#include "tavlex/core/matrix.hpp"

namespace Tavlex {

namespace {

// Below this Euclidean length a vector counts as zero and cannot be normalised.
constexpr double kNormalizeThreshold = 1e-18;

// Results are built in one pass, element i from operand element i, without a
// zero fill first.
template <typename Op>
Vector map_elements(const std::vector<double>& a, Op op) {
    const double* in = a.data();
    return Vector(
        detail::generate_doubles(a.size(), [in, op](std::size_t i) { return op(in[i]); }));
}

// The length comes from a alone and b is read at the same indices, so every caller must first
// check that the sizes match, as operator+ and operator- do.
template <typename Op>
Vector zip_elements(const std::vector<double>& a, const std::vector<double>& b, Op op) {
    const double* x = a.data();
    const double* y = b.data();
    return Vector(
        detail::generate_doubles(a.size(), [x, y, op](std::size_t i) { return op(x[i], y[i]); }));
}

}  // namespace

Vector::Vector(std::size_t n, double fill) : data_() {
    // The length is checked before filled_doubles allocates anything.
    detail::check_storage_length(n);
    data_ = detail::filled_doubles(n, fill);
}

double& Vector::operator[](std::size_t i) {
    if (i >= data_.size()) throw detail::vector_index_error(i);
    return data_[i];
}

double Vector::operator[](std::size_t i) const {
    if (i >= data_.size()) throw detail::vector_index_error(i);
    return data_[i];
}

void Vector::check_same_size(const Vector& other) const {
    if (size() != other.size()) throw detail::vector_size_mismatch(size(), other.size());
}

Vector Vector::operator+(const Vector& other) const {
    check_same_size(other);
    return zip_elements(data_, other.data_, [](double a, double b) { return a + b; });
}

Vector Vector::operator-(const Vector& other) const {
    check_same_size(other);
    return zip_elements(data_, other.data_, [](double a, double b) { return a - b; });
}

Vector Vector::operator*(double s) const {
    return map_elements(data_, [s](double a) { return s * a; });
}

Vector Vector::operator/(double s) const {
    // Unlike Matrix::operator/, a zero divisor throws here instead of giving infinities or NaN.
    // -0.0 compares equal to 0.0 and throws too.
    if (s == 0.0) throw std::invalid_argument("division by zero");
    return Vector(detail::divided_doubles(data_.data(), data_.size(), s));
}

Vector Vector::operator-() const {
    return map_elements(data_, [](double a) { return -a; });
}

double Vector::dot(const Vector& other) const {
    check_same_size(other);
    // One running sum in index order: pairwise or multi-accumulator sums would
    // change the rounding, and results must be reproducible bit for bit.
    double s = 0.0;
    for (std::size_t i = 0; i < data_.size(); ++i) s = s + data_[i] * other.data_[i];
    return s;
}

double Vector::norm() const {
    // Inherits dot's index-order rounding, e.g. {3, 4} gives dot 25 and norm 5.
    return std::sqrt(dot(*this));
}

Vector Vector::normalized() const {
    const double n = norm();
    // A NaN norm compares false and passes through, giving NaN elements.
    if (n < kNormalizeThreshold) throw std::runtime_error("Cannot normalize zero vector");
    // n is at least the threshold here and so nonzero, so operator/'s zero check never fires.
    return *this / n;
}

Vector Vector::cross(const Vector& other) const {
    if (size() != 3 || other.size() != 3) {
        throw std::invalid_argument("3D cross product requires 3D vectors");
    }
    const std::vector<double>& a = data_;
    const std::vector<double>& b = other.data_;
    // Each component is a difference of two products, e.g. (1,0,0) x (0,1,0) gives (0,0,1).
    return Vector(std::vector<double>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                      a[0] * b[1] - a[1] * b[0]});
}

double Vector::sum() const {
    // Single accumulator in index order, for reproducible rounding: a pairwise
    // or multi-accumulator sum would hide the latency of the additions but
    // round differently.
    double s = 0.0;
    for (double a : data_) s = s + a;
    return s;
}

double Vector::mean() const {
    if (data_.empty()) throw detail::empty_reduction("mean", "vector");
    // The sum is taken in index order and then divided once, e.g. {1, 2, 4} gives 7 / 3.
    return sum() / static_cast<double>(data_.size());
}

double Vector::max() const {
    if (data_.empty()) throw detail::empty_reduction("max", "vector");
    return detail::max_value(detail::best_isa(), data_.data(), data_.size());
}

double Vector::min() const {
    if (data_.empty()) throw detail::empty_reduction("min", "vector");
    return detail::min_value(detail::best_isa(), data_.data(), data_.size());
}

Vector Vector::apply(std::function<double(double)> f) const {
    // The result is filled first and then overwritten, with f called once per element in index
    // order.
    Vector result(size());
    for (std::size_t i = 0; i < data_.size(); ++i) result.data_[i] = f(data_[i]);
    return result;
}

Matrix Vector::as_column() const {
    Matrix m(size(), 1);
    // Matrix storage is contiguous and row-major, so the same copy fills an n x 1 column or a 1 x
    // n row in element order.
    std::copy(data_.begin(), data_.end(), m.data());
    return m;
}

Matrix Vector::as_row() const {
    Matrix m(1, size());
    std::copy(data_.begin(), data_.end(), m.data());
    return m;
}

std::string Vector::repr() const {
    std::ostringstream out;
    // No field width is set, unlike Matrix::repr, e.g. {1, -2.5} prints as Vector([1.0000,
    // -2.5000]).
    out << std::fixed << std::setprecision(4) << "Vector([";
    for (std::size_t i = 0; i < data_.size(); ++i) {
        if (i > 0) out << ", ";
        out << data_[i];
    }
    out << "])";
    return out.str();
}

}  // namespace Tavlex
