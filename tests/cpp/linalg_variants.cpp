// Checks one instruction-set variant of the blocked elimination kernels against
// the plain column-by-column loops they replace, bit for bit: the in-place LU
// factorization (factors, permutation, sign, and the column where a singular
// matrix fails) and the inverse from its factors, on sizes around every
// boundary of the recursion and of the blocking (leaf width, tile sizes, the
// depth and row blocks of the packed product), with pivots far from the
// diagonal, ties, exact singularity in a late column, pivots at the
// threshold, signed zeros, subnormals, infinities and NaNs.
//
// Usage: linalg_variants portable|avx2|avx512|avx512-blocking [largest n]
// With a largest n, only matrices up to that size are checked (under an
// emulator the largest ones take minutes); by default all of them.
// "avx512-blocking" runs the AVX-512 variant's blocking (12 x 16 tiles of
// eight-lane vectors) compiled for AVX2, so that its tiling logic is checked
// on processors without AVX-512 too. Off x86-64 only "portable" exists.
// Exit status: 0 all equal, 1 a mismatch (described on stderr), 2 bad usage,
// 77 the processor cannot run the variant (the caller reports a skip).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/detail/kernels/target.hpp"
#include "linalg/detail/elimination.hpp"
#include "linalg/detail/elimination_blocking.hpp"
#include "linalg/detail/isa.hpp"
#include "tavlex/linalg/lu.hpp"

#if TAVLEX_X86_64
TAVLEX_TARGET_BEGIN("avx2")
// Eight-lane vectors are returned by the kernel's always-inlined load helper;
// without AVX-512 the compiler warns that such a return would change the calling
// convention, which never comes into play. Silenced to the end of the file,
// where GCC compiles the kernel's templates.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "linalg/detail/elimination_body.hpp"

namespace {

using Emulated = Tavlex::linalg::detail::Elimination<Tavlex::linalg::detail::Avx512Blocking>;

// Raw pointers only in this region: a standard-library template instantiated
// here could be compiled for AVX2 and shared with the portable run.
std::size_t factor_avx512_blocking_on(std::size_t n, double* a, std::size_t ld, std::size_t* perm,
                                      int* sign, const Tavlex::linalg::detail::Workspace& work) {
    return Emulated::panel(n, a, ld, 0, n, perm, sign, work);
}

void inverse_avx512_blocking_on(std::size_t n, const double* lu, std::size_t ld,
                                const std::size_t* perm, double* r, double* strip) {
    Emulated::inverse(n, lu, ld, perm, r, strip);
}

}  // namespace

TAVLEX_TARGET_END

namespace {

using Tavlex::linalg::detail::Avx512Blocking;

std::size_t factor_avx512_blocking(std::size_t n, double* a, std::size_t ld, std::size_t* perm,
                                   int* sign) {
    std::vector<double> a_pack(Tavlex::linalg::detail::multiplier_pack_size<Avx512Blocking>(n));
    std::vector<double> b_pack(Tavlex::linalg::detail::pivot_row_pack_size<Avx512Blocking>(n));
    std::vector<double> panel(Tavlex::linalg::detail::panel_size<Avx512Blocking>(n));
    return factor_avx512_blocking_on(n, a, ld, perm, sign,
                                     {a_pack.data(), b_pack.data(), panel.data()});
}

void inverse_avx512_blocking(std::size_t n, const double* lu, std::size_t ld,
                             const std::size_t* perm, double* r) {
    std::vector<double> strip(Tavlex::linalg::detail::strip_size<Avx512Blocking>(n));
    inverse_avx512_blocking_on(n, lu, ld, perm, r, strip.data());
}

}  // namespace
#endif  // TAVLEX_X86_64

namespace {

using Tavlex::linalg::kPivotThreshold;
using Tavlex::linalg::detail::Isa;

constexpr int kSkipped = 77;
using Rows = std::vector<double>;  // n x n, row-major

// ---- The reference: the documented loops, written out plainly. ----

struct Reference {
    Rows l, u;
    std::vector<std::size_t> perm;
    int sign = 1;
    std::size_t failed;  // n, or the column whose pivot failed
};

Reference reference_lu(std::size_t n, const Rows& a) {
    Reference r{Rows(n * n, 0.0), a, std::vector<std::size_t>(n), 1, n};
    for (std::size_t i = 0; i < n; ++i) r.l[i * n + i] = 1.0;
    std::iota(r.perm.begin(), r.perm.end(), std::size_t{0});
    Rows& u = r.u;
    Rows& l = r.l;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        double best = std::fabs(u[k * n + k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(u[i * n + k]) > best) {
                best = std::fabs(u[i * n + k]);
                p = i;
            }
        }
        if (best < kPivotThreshold) {
            r.failed = k;
            return r;
        }
        if (p != k) {
            for (std::size_t j = 0; j < n; ++j) std::swap(u[k * n + j], u[p * n + j]);
            for (std::size_t j = 0; j < k; ++j) std::swap(l[k * n + j], l[p * n + j]);
            std::swap(r.perm[k], r.perm[p]);
            r.sign = -r.sign;
        }
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = u[i * n + k] / u[k * n + k];
            l[i * n + k] = f;
            u[i * n + k] = 0.0;
            for (std::size_t j = k + 1; j < n; ++j) u[i * n + j] = u[i * n + j] - f * u[k * n + j];
        }
    }
    return r;
}

// Column c of the inverse: back(U, forward(L, e)) for the unit vector e with
// its 1.0 in the row j where perm[j] == c.
Rows reference_inverse(std::size_t n, const Reference& r) {
    Rows inverse(n * n, 0.0);
    std::vector<double> y(n), x(n);
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            double s = r.perm[i] == c ? 1.0 : 0.0;
            for (std::size_t j = 0; j < i; ++j) s = s - r.l[i * n + j] * y[j];
            y[i] = s / r.l[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double s = y[i];
            for (std::size_t j = i + 1; j < n; ++j) s = s - r.u[i * n + j] * x[j];
            x[i] = s / r.u[i * n + i];
        }
        for (std::size_t k = 0; k < n; ++k) inverse[k * n + c] = x[k];
    }
    return inverse;
}

// ---- Comparison. ----

// Bit-for-bit equality; a NaN only has to meet a NaN (which operand's payload
// an operation passes on depends on the order the compiler gives commutative
// operands).
bool same(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, sizeof x);
    std::memcpy(&by, &y, sizeof y);
    return bx == by;
}

int failures = 0;

void report(const std::string& what, std::size_t n, std::size_t i, std::size_t j, double got,
            double want) {
    if (++failures <= 10) {
        std::fprintf(stderr, "%s, n = %zu: (%zu, %zu) is %.17g, the plain loops give %.17g\n",
                     what.c_str(), n, i, j, got, want);
    }
}

struct Variant {
    std::function<std::size_t(std::size_t, double*, std::size_t, std::size_t*, int*)> factor;
    std::function<void(std::size_t, const double*, std::size_t, const std::size_t*, double*)>
        inverse;
};

// Fills the elements past each row of a matrix stored with a longer row
// stride: the kernels must never touch them.
constexpr double kPadding = -7.25;

// The n x n matrix `a` factored (and inverted) with row stride ld >= n,
// against the plain loops on the same matrix.
void check(const Variant& variant, const std::string& name, std::size_t n, const Rows& a,
           bool with_inverse, std::size_t ld) {
    const Reference want = reference_lu(n, a);
    Rows got(n * ld, kPadding);
    for (std::size_t i = 0; i < n; ++i) {
        std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(i * n), n,
                    got.begin() + static_cast<std::ptrdiff_t>(i * ld));
    }
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    int sign = 1;
    const std::size_t failed = variant.factor(n, got.data(), ld, perm.data(), &sign);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = n; j < ld; ++j) {
            if (!same(got[i * ld + j], kPadding)) {
                report(name + ": padding", n, i, j, got[i * ld + j], kPadding);
                return;
            }
        }
    }
    if (failed != want.failed) {
        report(name + ": failing column", n, failed, want.failed, 0, 0);
        return;
    }
    if (failed != n) return;  // the factors are left part-way: nothing more to compare
    if (perm != want.perm || sign != want.sign) {
        report(name + ": permutation or sign", n, 0, 0, sign, want.sign);
        return;
    }
    bool finite_multipliers = true;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double expected = j < i ? want.l[i * n + j] : want.u[i * n + j];
            if (!same(got[i * ld + j], expected)) {
                report(name + (j < i ? ": L" : ": U"), n, i, j, got[i * ld + j], expected);
                return;
            }
            if (j < i && !std::isfinite(expected)) finite_multipliers = false;
        }
    }
    // The library runs the kernel's inverse only with finite multipliers.
    if (!with_inverse || !finite_multipliers) return;
    const Rows expected = reference_inverse(n, want);
    Rows inverse(n * n, -1.0);
    variant.inverse(n, got.data(), ld, perm.data(), inverse.data());
    for (std::size_t i = 0; i < n * n; ++i) {
        if (!same(inverse[i], expected[i])) {
            report(name + ": inverse", n, i / n, i % n, inverse[i], expected[i]);
            return;
        }
    }
}

// ---- Inputs. ----

using Generator = std::mt19937_64;

double gaussian(Generator& gen) {
    return std::normal_distribution<double>(0.0, 1.0)(gen);
}

std::size_t below(Generator& gen, std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
}

Rows gaussian_matrix(Generator& gen, std::size_t n) {
    Rows a(n * n);
    for (double& x : a) x = gaussian(gen);
    return a;
}

// Few distinct small integers: many pivot ties (also of opposite sign), exact
// cancellations, and exactly singular columns.
Rows ties(Generator& gen, std::size_t n) {
    Rows a(n * n);
    for (double& x : a) x = static_cast<double>(static_cast<int>(below(gen, 5)) - 2);
    return a;
}

// Magnitudes from 1e-310 (subnormal) to 1e+12 per column, so that pivots
// come from anywhere and cancellations leave values near the threshold.
Rows spread(Generator& gen, std::size_t n) {
    Rows a(n * n);
    std::vector<double> scale(n);
    for (double& s : scale) s = std::pow(10.0, static_cast<double>(below(gen, 323)) - 310.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) a[i * n + j] = gaussian(gen) * scale[j];
    }
    return a;
}

// A diagonally dominant matrix with its rows reversed: every pivot sits at the
// far end of its column, so interchanges cross every block.
Rows reversed_dominant(Generator& gen, std::size_t n) {
    Rows a = gaussian_matrix(gen, n);
    for (std::size_t i = 0; i < n; ++i) a[i * n + i] += 4.0 * static_cast<double>(n);
    Rows b(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&b[i * n], &a[(n - 1 - i) * n], n * sizeof(double));
    }
    return b;
}

// The rows of an upper triangle, shuffled: the multipliers are all zero, so the
// pivots are the triangle's diagonal exactly; the values at and around the
// threshold put the failing column (if any) anywhere, in a late block too.
Rows shuffled_triangle(Generator& gen, std::size_t n) {
    const double tiny[] = {kPivotThreshold, -kPivotThreshold, std::nextafter(kPivotThreshold, 0.0),
                           std::nextafter(kPivotThreshold, 1.0), 1e-16};
    Rows t(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        t[i * n + i] = below(gen, 40) == 0 ? tiny[below(gen, 5)] : 0.5 + gaussian(gen) * 0.1;
        for (std::size_t j = i + 1; j < n; ++j) t[i * n + j] = gaussian(gen);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), gen);
    Rows a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(&a[i * n], &t[order[i] * n], n * sizeof(double));
    return a;
}

// A zero column late in the matrix: its pivot is exactly 0, found only after
// all the blocks before it.
Rows late_zero_column(Generator& gen, std::size_t n) {
    Rows a = gaussian_matrix(gen, n);
    const std::size_t column = n - 1 - below(gen, n < 4 ? n : n / 4);
    for (std::size_t i = 0; i < n; ++i) a[i * n + column] = 0.0;
    return a;
}

// A few signed zeros, infinities, NaNs, subnormals and huge values in a
// gaussian matrix.
Rows specials(Generator& gen, std::size_t n) {
    const double special[] = {0.0,
                              -0.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              5e-324,
                              1.7976931348623157e308};
    Rows a = gaussian_matrix(gen, n);
    const std::size_t count = 1 + below(gen, 3);
    for (std::size_t c = 0; c < count; ++c) a[below(gen, n * n)] = special[below(gen, 7)];
    return a;
}

int run(const Variant& variant, std::size_t largest) {
    Generator gen(20261217);
    using Maker = Rows (*)(Generator&, std::size_t);
    const std::pair<const char*, Maker> kinds[] = {
        {"gaussian", gaussian_matrix},
        {"ties", ties},
        {"spread", spread},
        {"reversed dominant", reversed_dominant},
        {"shuffled triangle", shuffled_triangle},
        {"late zero column", late_zero_column},
        {"specials", specials},
    };
    // Around the leaf widths (8, 16) and their multiples, the register tiles (4 to 16
    // columns, 6 or 12 rows), the row block of the product (120), and its
    // depth block (256: first crossed by the top split of n > 520).
    const std::size_t sizes[] = {0,  1,  2,   3,   5,   7,   8,   9,   12,  15,  16, 17,
                                 23, 24, 25,  31,  32,  33,  40,  47,  48,  49,  63, 64,
                                 65, 97, 121, 127, 128, 129, 130, 200, 255, 257, 300};
    for (const auto& [kind, make] : kinds) {
        for (const std::size_t n : sizes) {
            if (n > largest) break;
            const int cases = n <= 64 ? 3 : 1;
            for (int c = 0; c < cases; ++c) {
                const Rows a = n == 0 ? Rows{} : make(gen, n);
                check(variant, kind, n, a, n <= 130, n);
            }
        }
    }
    // The inverse switches to strips twice as wide once a narrow strip of all
    // rows outgrows 64 KiB (n > 256, 512 and 1024 for 8, 4 and 2 lanes), whose
    // forward substitution takes four rows at a time: with 530 below, every
    // number of rows left over at the end of a strip (n mod 4) for 8 and 4
    // lanes, and wide strips for 2.
    for (const std::size_t n : {257, 259, 300, 513, 515, 516, 1025}) {
        if (n <= largest) check(variant, "gaussian", n, gaussian_matrix(gen, n), true, n);
    }
    // The top split of n = 520 is at column 256, the largest triangle of
    // pivot rows solved strip by strip; that of n = 530 is at column 264: the
    // product's depth crosses its block of 256, and the triangle is split.
    if (520 <= largest) check(variant, "gaussian", 520, gaussian_matrix(gen, 520), false, 520);
    if (530 <= largest) {
        check(variant, "gaussian", 530, gaussian_matrix(gen, 530), true, 530);
        check(variant, "reversed dominant", 530, reversed_dominant(gen, 530), false, 530);
    }
    // Rows longer than the matrix (padded storage): a cache line more, and an
    // odd number of doubles more, which misaligns every other row.
    for (const std::size_t n : {1, 9, 17, 64, 130, 257}) {
        if (n > largest) break;
        for (const std::size_t extra : {8, 3}) {
            check(variant, "gaussian, longer rows", n, gaussian_matrix(gen, n), true, n + extra);
            check(variant, "specials, longer rows", n, specials(gen, n), false, n + extra);
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* const usage =
        "usage: linalg_variants portable|avx2|avx512|avx512-blocking [largest n]\n";
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    std::size_t largest = std::numeric_limits<std::size_t>::max();
    if (argc == 3) {
        char* end = nullptr;
        largest = std::strtoull(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0') {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    const std::string_view name = argv[1];
    Variant variant;
#if TAVLEX_X86_64
    if (name == "avx512-blocking") {
        if (!Tavlex::linalg::detail::isa_supported(Isa::avx2)) return kSkipped;
        variant = {factor_avx512_blocking, inverse_avx512_blocking};
    }
#endif
    if (!variant.factor) {
        const auto isa = Tavlex::linalg::detail::isa_from_name(name);
        if (!isa) {
            std::fprintf(stderr, "unknown variant %s\n", argv[1]);
            return 2;
        }
        if (!Tavlex::linalg::detail::isa_supported(*isa)) return kSkipped;
        variant = {
            [isa = *isa](std::size_t n, double* a, std::size_t ld, std::size_t* perm, int* sign) {
                return Tavlex::linalg::detail::factor_in_place(isa, n, a, ld, perm, sign);
            },
            [isa = *isa](std::size_t n, const double* lu, std::size_t ld, const std::size_t* perm,
                         double* r) {
                Tavlex::linalg::detail::inverse_from_factors(isa, n, lu, ld, perm, r);
            }};
    }
    const int status = run(variant, largest);
    if (status != 0) std::fprintf(stderr, "%d mismatches\n", failures);
    return status;
}
