#include "tavlex/core/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "core/detail/errors.hpp"
#include "core/detail/kernels/dense.hpp"
#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/generate.hpp"
#include "core/detail/kernels/quotient.hpp"
#include "core/detail/kernels/storage.hpp"

namespace Tavlex {

namespace {

// Width of one element in the text form, four decimals each.
constexpr int kReprWidth = 9;

// Products with fewer multiply-adds than this run as the plain i-j-k loop:
// packing the operands for the blocked kernel would cost more than it saves.
// (Both paths give the same bits.)
constexpr std::size_t kBlockedMatmulMinWork = 8 * 8 * 8;

// Results are built in one pass, element p from operand element p (storage
// order), without a zero fill first.
template <typename Op>
Matrix map_elements(const Matrix& a, Op op) {
    const double* in = a.data();
    return Matrix(a.rows(), a.cols(),
                  detail::generate_doubles(a.rows() * a.cols(),
                                           [in, op](std::size_t p) { return op(in[p]); }));
}

template <typename Op>
Matrix zip_elements(const Matrix& a, const Matrix& b, Op op) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) {
        throw detail::shape_mismatch(a.rows(), a.cols(), b.rows(), b.cols());
    }
    const double* x = a.data();
    const double* y = b.data();
    return Matrix(a.rows(), a.cols(),
                  detail::generate_doubles(a.rows() * a.cols(),
                                           [x, y, op](std::size_t p) { return op(x[p], y[p]); }));
}

}  // namespace

Matrix::Matrix(std::size_t rows, std::size_t cols, double fill)
    : rows_(rows), cols_(cols), data_() {
    data_ = detail::filled_doubles(detail::checked_element_count(rows, cols), fill);
}

Matrix::Matrix(std::size_t rows, std::size_t cols, std::vector<double> data)
    : rows_(rows), cols_(cols), data_(std::move(data)) {
    // Nothing is allocated here, so no storage limit applies: a shape no
    // vector could hold is simply a mismatch with the data given.
    const std::size_t expected = detail::element_count(rows, cols);
    if (data_.size() != expected) throw detail::data_size_mismatch(expected, data_.size());
}

Matrix Matrix::zeros(std::size_t rows, std::size_t cols) {
    return Matrix(rows, cols, 0.0);
}

Matrix Matrix::ones(std::size_t rows, std::size_t cols) {
    return Matrix(rows, cols, 1.0);
}

Matrix Matrix::eye(std::size_t n) {
    Matrix m(n, n, 0.0);
    for (std::size_t i = 0; i < n; ++i) m.data_[i * n + i] = 1.0;
    return m;
}

double& Matrix::operator()(std::size_t i, std::size_t j) {
    if (i >= rows_ || j >= cols_) throw detail::matrix_index_error(i, j, rows_, cols_);
    return data_[i * cols_ + j];
}

double Matrix::operator()(std::size_t i, std::size_t j) const {
    if (i >= rows_ || j >= cols_) throw detail::matrix_index_error(i, j, rows_, cols_);
    return data_[i * cols_ + j];
}

std::vector<double> Matrix::row(std::size_t i) const {
    if (i >= rows_) throw std::out_of_range("row index out of range");
    const auto first = data_.begin() + static_cast<std::ptrdiff_t>(i * cols_);
    return std::vector<double>(first, first + static_cast<std::ptrdiff_t>(cols_));
}

std::vector<double> Matrix::col(std::size_t j) const {
    if (j >= cols_) throw std::out_of_range("col index out of range");
    std::vector<double> column(rows_);
    for (std::size_t i = 0; i < rows_; ++i) column[i] = data_[i * cols_ + j];
    return column;
}

Matrix Matrix::operator+(const Matrix& other) const {
    return zip_elements(*this, other, [](double a, double b) { return a + b; });
}

Matrix Matrix::operator-(const Matrix& other) const {
    return zip_elements(*this, other, [](double a, double b) { return a - b; });
}

Matrix Matrix::operator*(double s) const {
    return map_elements(*this, [s](double a) { return s * a; });
}

Matrix Matrix::operator/(double s) const {
    // No zero test: IEEE infinities and NaN are the documented result of
    // dividing by zero.
    return Matrix(rows_, cols_, detail::divided_doubles(data_.data(), data_.size(), s));
}

Matrix Matrix::operator-() const {
    return map_elements(*this, [](double a) { return -a; });
}

Matrix Matrix::matmul(const Matrix& other) const {
    if (other.rows_ != cols_) {
        throw detail::matmul_shape_mismatch(rows_, cols_, other.rows_, other.cols_);
    }
    // The i-j-k order defines the result: every C(i, k) starts at 0.0 and
    // receives A(i, j) * B(j, k) + C(i, k) for j in increasing order, the
    // product and the sum rounded separately (fp-contract is off). The blocked
    // kernel keeps exactly that order (see core/detail/kernels/gemm_body.hpp).
    const std::size_t n = rows_, m = cols_, p = other.cols_;
    Matrix c(n, p);
    // Nothing to add: C stays zero. Returning here keeps a shape without
    // elements, such as (2**62 x 0) @ (0 x 0), from running empty loops over
    // its rows.
    if (m == 0 || p == 0) return c;
    const double* a = data_.data();
    const double* b = other.data_.data();
    double* out = c.data_.data();
    if (n * m * p >= kBlockedMatmulMinWork) {
        detail::gemm(detail::best_isa(), n, m, p, a, m, b, p, out, p);
        return c;
    }
    // Small products: A(i, j) stays in a register while a row of B is added
    // into a row of C.
    for (std::size_t i = 0; i < n; ++i, a += m, out += p) {
        for (std::size_t j = 0; j < m; ++j) {
            const double x = a[j];
            const double* b_row = b + j * p;
            for (std::size_t k = 0; k < p; ++k) out[k] = x * b_row[k] + out[k];
        }
    }
    return c;
}

Matrix Matrix::transpose() const {
    Matrix t(cols_, rows_);
    // No element to move: skip the row loop, which a shape like 2**62 x 0
    // would otherwise run with an empty body.
    if (data_.empty()) return t;
    for (std::size_t i = 0; i < rows_; ++i) {
        for (std::size_t j = 0; j < cols_; ++j) t.data_[j * rows_ + i] = data_[i * cols_ + j];
    }
    return t;
}

Matrix Matrix::apply(std::function<double(double)> f) const {
    Matrix result(rows_, cols_);
    for (std::size_t p = 0; p < data_.size(); ++p) result.data_[p] = f(data_[p]);
    return result;
}

double Matrix::sum() const {
    // A single accumulator in storage order is the definition of the result:
    // pairwise or multi-accumulator sums would be faster (the loop is bound by
    // the latency of one addition per element) but round differently, and
    // results must be reproducible bit for bit.
    double s = 0.0;
    for (double a : data_) s = s + a;
    return s;
}

double Matrix::norm_frobenius() const {
    // One running sum of squares in storage order, as for sum().
    double q = 0.0;
    for (double a : data_) q = q + a * a;
    return std::sqrt(q);
}

double Matrix::max() const {
    if (data_.empty()) throw detail::empty_reduction("max", "matrix");
    return detail::max_value(detail::best_isa(), data_.data(), data_.size());
}

double Matrix::min() const {
    if (data_.empty()) throw detail::empty_reduction("min", "matrix");
    return detail::min_value(detail::best_isa(), data_.data(), data_.size());
}

std::string Matrix::repr() const {
    // A matrix without columns holds no elements however many rows it has,
    // yet its text has a line per row: Matrix(2**62, 0) would grow a string
    // until memory runs out. So room for the whole text is reserved first,
    // and a shape whose text cannot be held fails at once (std::length_error,
    // or std::bad_alloc) before anything is written.
    std::string text;
    text.reserve(detail::checked_text_length(rows_, cols_, kReprWidth));
    text += "Matrix(" + std::to_string(rows_) + "x" + std::to_string(cols_) + "):\n";
    // One stream formats a row at a time: fixed, four decimals, set once.
    std::ostringstream row;
    row << std::fixed << std::setprecision(4);
    for (std::size_t i = 0; i < rows_; ++i) {
        row.str(std::string());
        row << "  [";
        for (std::size_t j = 0; j < cols_; ++j) {
            if (j > 0) row << ", ";
            row << std::setw(kReprWidth) << data_[i * cols_ + j];
        }
        row << "]\n";
        text += row.str();
    }
    return text;
}

Vector matvec(const Matrix& A, const Vector& x) {
    if (x.size() != A.cols()) throw std::invalid_argument("mat-vec shape argument mismatch");
    Vector y(A.rows());
    detail::matvec_rows(detail::best_isa(), A.rows(), A.cols(), A.data(), x.data().data(),
                        y.data().data());
    return y;
}

}  // namespace Tavlex
