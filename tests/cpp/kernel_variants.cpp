// Checks one instruction-set variant of the kernels against the plain loops
// they replace, bit for bit: the matrix product against the i-j-k loop on
// shapes that cross every blocking boundary, matvec against the row-by-row
// loop, max/min against std::max_element/std::min_element, on inputs full of
// signed zeros, infinities, NaNs and subnormals.
//
// Usage: kernel_variants portable|avx2|avx512|avx512-blocking
// "avx512-blocking" runs the AVX-512 variant's blocking (12 x 16 tiles of
// eight-lane vectors) compiled for AVX2, so that its tiling logic is checked
// on processors without AVX-512 too. Off x86-64 only "portable" exists.
// Exit status: 0 all equal, 1 a mismatch (described on stderr), 2 bad usage,
// 77 the processor cannot run the variant (the caller reports a skip).

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string_view>
#include <vector>

#include "core/detail/kernels/dense.hpp"
#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/gemm_blocking.hpp"
#include "core/detail/kernels/isa.hpp"
#include "core/detail/kernels/scratch.hpp"
#include "core/detail/kernels/target.hpp"

#if TAVLEX_X86_64
TAVLEX_TARGET_BEGIN("avx2")
// Eight-lane vectors pass between the kernel's helpers, which all live in this
// file and are compiled for the same target: the change of calling convention
// GCC and Clang warn about (AVX-512 versus not) never meets another caller.
// Silenced to the end of the file, where GCC compiles the kernel's templates.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "core/detail/kernels/gemm_body.hpp"

namespace {

void gemm_avx512_blocking(std::size_t n, std::size_t m, std::size_t p, const double* a,
                          std::size_t lda, const double* b, std::size_t ldb, double* c,
                          std::size_t ldc) {
    Tavlex::detail::PackedGemm<Tavlex::detail::Avx512Blocking>::run(n, m, p, a, lda, b, ldb, c,
                                                                    ldc);
}

}  // namespace

TAVLEX_TARGET_END
#endif  // TAVLEX_X86_64

namespace {

using Tavlex::detail::Isa;

constexpr int kSkipped = 77;

// The definition of the product: C(i, k) = A(i, j) * B(j, k) + C(i, k) for j
// in increasing order, continuing from whatever C holds.
void reference(std::size_t n, std::size_t m, std::size_t p, const double* a, std::size_t lda,
               const double* b, std::size_t ldb, double* c, std::size_t ldc) {
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double x = a[i * lda + j];
            for (std::size_t k = 0; k < p; ++k) {
                c[i * ldc + k] = x * b[j * ldb + k] + c[i * ldc + k];
            }
        }
    }
}

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Equal bits, except that any NaN equals any NaN: which of two NaN operands an
// addition passes on depends on the operand order the compiler picked.
bool same(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || bits(x) == bits(y);
}

enum class Values { ordinary, special };

// Products over many orders of magnitude (so that every rounding matters) and,
// for `special`, about one element in `spacing` replaced by 0.0, -0.0, +-inf,
// NaN, a subnormal or the largest double (products that overflow).
std::vector<double> random_values(std::mt19937_64& rng, std::size_t count, Values kind,
                                  std::size_t spacing) {
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min() * 3,
                               std::numeric_limits<double>::max()};
    constexpr std::size_t kinds = sizeof specials / sizeof specials[0];
    std::uniform_int_distribution<std::size_t> pick(0, kinds * spacing - 1);
    std::vector<double> v(count);
    for (double& x : v) {
        const std::size_t choice = kind == Values::special ? pick(rng) : kinds;
        x = choice < kinds ? specials[choice] : std::ldexp(mantissa(rng), exponent(rng));
    }
    return v;
}

struct Shape {
    std::size_t n, m, p;
    std::size_t pad;  // extra elements at the end of every row (leading dimension > cols)
    bool from_zero;   // C starts at 0.0, or holds earlier partial sums
};

// Around the micro-tiles (6 or 12 rows, 4/8/16 columns), the row blocks
// (120), the j blocks (256) and the column panels (1024), plus empty ones.
const Shape kShapes[] = {
    {0, 0, 0, 0, true},       {0, 5, 3, 0, true},       {4, 0, 3, 0, true},
    {4, 5, 0, 0, true},       {1, 1, 1, 0, true},       {1, 1, 1, 3, false},
    {5, 3, 7, 0, true},       {6, 4, 8, 0, true},       {7, 9, 17, 2, false},
    {12, 16, 16, 0, true},    {13, 31, 33, 1, false},   {25, 7, 3, 0, true},
    {119, 37, 29, 0, true},   {120, 64, 24, 0, true},   {121, 65, 23, 5, false},
    {241, 33, 41, 0, true},   {30, 255, 20, 0, true},   {30, 256, 20, 0, true},
    {31, 257, 21, 0, false},  {17, 513, 9, 3, true},    {9, 20, 1023, 0, true},
    {9, 20, 1024, 0, true},   {7, 19, 1025, 1, false},  {3, 260, 2100, 0, true},
    {128, 128, 128, 0, true}, {131, 300, 97, 7, false},
};

using Product = std::function<void(std::size_t, std::size_t, std::size_t, const double*,
                                   std::size_t, const double*, std::size_t, double*, std::size_t)>;

bool check(const Product& product, const char* name, const Shape& s, Values kind,
           std::mt19937_64& rng) {
    const std::size_t lda = s.m + s.pad, ldb = s.p + s.pad, ldc = s.p + s.pad;
    // About one special value per row of A and per column of B, so that
    // long products are not all NaN.
    const std::size_t spacing = s.m < 8 ? 8 : s.m;
    const std::vector<double> a = random_values(rng, s.n * lda, kind, spacing);
    const std::vector<double> b = random_values(rng, s.m * ldb, kind, spacing);
    std::vector<double> want =
        s.from_zero ? std::vector<double>(s.n * ldc, 0.0) : random_values(rng, s.n * ldc, kind, 8);
    std::vector<double> got = want;
    reference(s.n, s.m, s.p, a.data(), lda, b.data(), ldb, want.data(), ldc);
    product(s.n, s.m, s.p, a.data(), lda, b.data(), ldb, got.data(), ldc);
    // Every element is compared, the padding included: the kernel must not
    // write outside the n x p block.
    for (std::size_t q = 0; q < want.size(); ++q) {
        if (!same(got[q], want[q])) {
            std::fprintf(stderr,
                         "%s: %zux%zu @ %zux%zu (pad %zu, %s, %s values): element (%zu, %zu) "
                         "is %a (0x%016" PRIx64 "), expected %a (0x%016" PRIx64 ")\n",
                         name, s.n, s.m, s.m, s.p, s.pad, s.from_zero ? "from zero" : "continuing",
                         kind == Values::special ? "special" : "ordinary", q / ldc, q % ldc, got[q],
                         bits(got[q]), want[q], bits(want[q]));
            return false;
        }
    }
    return true;
}

// y[i] from 0.0, adding A(i, j) * x[j] for j in increasing order.
void reference_matvec(std::size_t rows, std::size_t cols, const double* a, const double* x,
                      double* y) {
    for (std::size_t i = 0; i < rows; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < cols; ++j) s = a[i * cols + j] * x[j] + s;
        y[i] = s;
    }
}

bool check_matvec(Isa isa, std::size_t rows, std::size_t cols, std::mt19937_64& rng) {
    const std::size_t spacing = cols < 8 ? 8 : cols;
    const std::vector<double> a = random_values(rng, rows * cols, Values::special, spacing);
    const std::vector<double> x = random_values(rng, cols, Values::special, spacing);
    std::vector<double> want(rows), got(rows);
    reference_matvec(rows, cols, a.data(), x.data(), want.data());
    Tavlex::detail::matvec_rows(isa, rows, cols, a.data(), x.data(), got.data());
    for (std::size_t i = 0; i < rows; ++i) {
        if (!same(got[i], want[i])) {
            std::fprintf(stderr, "%s: matvec %zux%zu: y[%zu] is %a, expected %a\n",
                         Tavlex::detail::isa_name(isa).data(), rows, cols, i, got[i], want[i]);
            return false;
        }
    }
    return true;
}

// Extremes return an element, never a computed value: the bits must match
// exactly, NaN payloads and the sign of zero included.
bool check_extremes(Isa isa, const std::vector<double>& v) {
    const double want_max = *std::max_element(v.begin(), v.end());
    const double want_min = *std::min_element(v.begin(), v.end());
    const double got_max = Tavlex::detail::max_value(isa, v.data(), v.size());
    const double got_min = Tavlex::detail::min_value(isa, v.data(), v.size());
    if (bits(got_max) == bits(want_max) && bits(got_min) == bits(want_min)) return true;
    std::fprintf(stderr, "%s: extremes of %zu values: max %a (expected %a), min %a (expected %a)\n",
                 Tavlex::detail::isa_name(isa).data(), v.size(), got_max, want_max, got_min,
                 want_min);
    return false;
}

// Values drawn from a few that tie and compare oddly: both zeros, NaN, and
// one value on either side of zero.
std::vector<double> tie_values(std::mt19937_64& rng, std::size_t count, double lead) {
    const double pool[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), -1.0, 1.0};
    std::uniform_int_distribution<int> pick(0, 4);
    std::vector<double> v(count);
    for (double& x : v) x = pool[pick(rng)];
    v[0] = lead;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s portable|avx2|avx512|avx512-blocking\n", argv[0]);
        return 2;
    }
    const std::string_view name = argv[1];
    Isa isa = Isa::portable;
    Product product;
#if TAVLEX_X86_64
    if (name == "avx512-blocking") {
        isa = Isa::avx2;  // what it is compiled for
        product = gemm_avx512_blocking;
    }
#endif
    if (!product) {
        const auto named = Tavlex::detail::isa_from_name(name);
        if (!named) {
            std::fprintf(stderr, "unknown variant %s\n", argv[1]);
            return 2;
        }
        isa = *named;
        // The product of that instruction set, through the dispatcher.
        product = [isa](auto... args) { Tavlex::detail::gemm(isa, args...); };
    }
    if (!Tavlex::detail::isa_supported(isa)) {
        std::printf("%s: not supported by this processor\n", argv[1]);
        return kSkipped;
    }
    std::mt19937_64 rng(20261217);
    std::size_t checked = 0;
    for (const Shape& s : kShapes) {
        for (Values kind : {Values::ordinary, Values::special}) {
            if (!check(product, argv[1], s, kind, rng)) return 1;
            ++checked;
        }
    }
    if (name == "avx512-blocking") {
        std::printf("%s: %zu results equal to the plain loops\n", argv[1], checked);
        return 0;
    }
    for (std::size_t rows : {0, 1, 3, 4, 7, 8, 15, 16, 17, 33, 64}) {
        for (std::size_t cols : {0, 1, 2, 3, 4, 5, 9, 16, 31}) {
            if (!check_matvec(isa, rows, cols, rng)) return 1;
            ++checked;
        }
    }
    if (!check_matvec(isa, 1001, 517, rng)) return 1;
    const double leads[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0, -2.0, 2.0};
    for (std::size_t n = 1; n <= 40; ++n) {
        for (double lead : leads) {
            if (!check_extremes(isa, tie_values(rng, n, lead))) return 1;
            ++checked;
        }
    }
    for (double lead : leads) {
        std::vector<double> v = random_values(rng, 1003, Values::special, 50);
        v[0] = lead;
        if (!check_extremes(isa, v)) return 1;
    }
    std::printf("%s: %zu results equal to the plain loops\n", argv[1], checked);
    return 0;
}
