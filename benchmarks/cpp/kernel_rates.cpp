// The yardstick of the kernel benchmarks: this core's peak rate of separate
// (unfused) vector multiplies and adds, and, with --variants, the rate of the
// AVX2 and AVX-512 variants of the matrix product and of the LU factorization
// (the library itself always runs the widest one this processor supports).
//
// The kernels' results are defined with every product and every sum rounded
// on its own, so a fused multiply-add can never stand in for the pair: the
// best they can do is one multiply and one add per element and step, spread
// over the vector ports. The peak counts each multiply and each add as one
// flop per lane, the convention of the product's 2 n^3 flops.
//
// Built with -march=native (the widest vectors of the building core, which is
// the running one for `make bench`) and -ffp-contract=off, so the chains below
// stay separate multiplies and adds.
//
// For reference only, it also measures the fused peak: chains of fused
// multiply-adds, as a BLAS built for this core runs its product, each counted
// as two flops per lane. NumPy's rates are shown as shares of it, so that a
// reader sees how close the reference comes to its own ceiling on the same
// core in the same minutes.
//
// Times are this thread's CPU time, the best of several runs.
// Output: one JSON object on the last line, rates in GFLOP/s:
//   {"peak": {"128": r, "256": r, "512": r}, "widest": "512",
//    "fused": {"256": r, "512": r},
//    "variants": {"avx2": {"gemm": {"512": r, ...}, "lu": {...}}, ...}}

#include <time.h>
#if defined(__FMA__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/detail/kernels/gemm.hpp"
#include "core/detail/kernels/isa.hpp"
#include "linalg/detail/elimination.hpp"

namespace {

// Time this thread spent on a core: on a machine shared with other work, wall
// time also counts the spells when the scheduler ran something else.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};

// Independent chains per kind: enough to cover the latency of both vector
// ports (4 cycles on 2 ports on Skylake), within the register file (32
// vector registers with AVX-512, 16 without).
#ifdef __AVX512F__
constexpr int kChains = 12;
#else
constexpr int kChains = 7;
#endif
constexpr long kSteps = 1 << 16;  // steps of all chains per timed round

// Read at run time, so that the compiler can neither fold x * 1.0 nor x + 0.0.
volatile double factor_source = 1.0;
volatile double term_source = 0.0;
volatile double sink;

double seconds_since(Clock::time_point start) {
    return Clock::now() - start;
}

/// Vectors of 16, 32 or 64 bytes (a vector size cannot depend on a template
/// parameter directly).
template <int Bytes>
struct VectorBytes;
template <>
struct VectorBytes<16> {
    typedef double type __attribute__((vector_size(16)));
};
template <>
struct VectorBytes<32> {
    typedef double type __attribute__((vector_size(32)));
};
template <>
struct VectorBytes<64> {
    typedef double type __attribute__((vector_size(64)));
};

#if defined(__FMA__)
/// c + a * b rounded once, as a BLAS kernel built for this core computes it.
inline VectorBytes<32>::type fused_multiply_add(VectorBytes<32>::type a, VectorBytes<32>::type b,
                                                VectorBytes<32>::type c) {
    return _mm256_fmadd_pd(a, b, c);
}
#endif
#if defined(__AVX512F__)
inline VectorBytes<64>::type fused_multiply_add(VectorBytes<64>::type a, VectorBytes<64>::type b,
                                                VectorBytes<64>::type c) {
    return _mm512_fmadd_pd(a, b, c);
}
#endif

/// The instructions a peak loop runs.
enum class Peak {
    unfused,  // kChains multiply chains beside kChains add chains, one flop per lane each
    fused,    // 2 kChains fused multiply-add chains, two flops per lane each
};

/// Best rate over `rounds` rounds of 2 kChains independent chains of `kind`
/// on vectors of Bytes bytes. Never inlined: inlined into main, some chains
/// would live on the stack and the loop would measure memory operands
/// instead of the vector ports.
template <Peak kind, int Bytes>
__attribute__((noinline)) double peak_rate(int rounds) {
    using V = typename VectorBytes<Bytes>::type;
    constexpr int kLanes = Bytes / static_cast<int>(sizeof(double));
    V factor, term;
    for (int l = 0; l < kLanes; ++l) {
        factor[l] = factor_source;
        term[l] = term_source;
    }
    V chains[2 * kChains];
    for (int c = 0; c < 2 * kChains; ++c) {
        for (int l = 0; l < kLanes; ++l) chains[c][l] = 1.0 + c;
    }
    double best = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        for (long s = 0; s < kSteps; ++s) {
            if constexpr (kind == Peak::fused) {
#pragma GCC unroll 32
                for (int c = 0; c < 2 * kChains; ++c) {
                    chains[c] = fused_multiply_add(chains[c], factor, term);
                }
            } else {
#pragma GCC unroll 16
                for (int c = 0; c < kChains; ++c) {
                    chains[c] = chains[c] * factor;
                    chains[kChains + c] = chains[kChains + c] + term;
                }
            }
        }
        const double flops_per_lane = kind == Peak::fused ? 2.0 : 1.0;
        const double flops = flops_per_lane * 2 * kChains * kLanes * static_cast<double>(kSteps);
        const double rate = flops / seconds_since(start) / 1e9;
        best = rate > best ? rate : best;
    }
    double total = 0.0;
    for (int c = 0; c < 2 * kChains; ++c) total += chains[c][0];
    sink = total;
    return best;
}

/// Minimum time of `run` over `repeat` calls, each after `prepare`.
template <class Prepare, class Run>
double best_seconds(int repeat, Prepare prepare, Run run) {
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        prepare();
        const Clock::time_point start = Clock::now();
        run();
        const double t = seconds_since(start);
        best = t < best ? t : best;
    }
    return best;
}

double gemm_rate(Tavlex::detail::Isa isa, std::size_t n, const std::vector<double>& a,
                 const std::vector<double>& b, int repeat) {
    std::vector<double> c(n * n);
    const double t = best_seconds(
        repeat, [&] { std::fill(c.begin(), c.end(), 0.0); },
        [&] { Tavlex::detail::gemm(isa, n, n, n, a.data(), n, b.data(), n, c.data(), n); });
    return 2.0 * static_cast<double>(n * n * n) / t / 1e9;
}

double lu_rate(Tavlex::detail::Isa isa, std::size_t n, const std::vector<double>& a, int repeat) {
    std::vector<double> work(n * n);
    std::vector<std::size_t> perm(n);
    int sign = 1;
    const double t = best_seconds(
        repeat,
        [&] {
            work = a;
            std::iota(perm.begin(), perm.end(), std::size_t{0});
            sign = 1;
        },
        [&] {
            Tavlex::linalg::detail::factor_in_place(isa, n, work.data(), n, perm.data(), &sign);
        });
    return 2.0 * static_cast<double>(n * n * n) / 3.0 / t / 1e9;
}

std::string variant_rates(int repeat) {
    using Tavlex::detail::Isa;
    const std::size_t sizes[] = {256, 512, 1024};
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    std::string out = "{";
    for (const Isa isa : {Isa::avx2, Isa::avx512}) {
        if (!Tavlex::detail::isa_supported(isa)) continue;
        std::string gemm = "{", lu = "{";
        for (const std::size_t n : sizes) {
            std::vector<double> a(n * n), b(n * n);
            for (double& x : a) x = normal(rng);
            for (double& x : b) x = normal(rng);
            // Well conditioned, pivots from anywhere in the column.
            std::vector<double> m = a;
            for (std::size_t i = 0; i < n; ++i) m[i * n + i] += 2.0;
            const std::string key = "\"" + std::to_string(n) + "\": ";
            char rate[64];
            std::snprintf(rate, sizeof rate, "%.2f", gemm_rate(isa, n, a, b, repeat));
            gemm += (gemm.size() > 1 ? ", " : "") + key + rate;
            std::snprintf(rate, sizeof rate, "%.2f", lu_rate(isa, n, m, repeat));
            lu += (lu.size() > 1 ? ", " : "") + key + rate;
        }
        out += (out.size() > 1 ? ", " : "") + std::string("\"") +
               std::string(Tavlex::detail::isa_name(isa)) + "\": {\"gemm\": " + gemm +
               "}, \"lu\": " + lu + "}}";
    }
    return out + "}";
}

}  // namespace

/// The unfused and (where the core has fused multiply-adds) fused peaks at
/// Bytes-byte vectors, each the best of 100 rounds run in ten blocks that
/// alternate between the two: a shared core's rate changes from one minute to
/// the next, and the two peaks are compared with each other.
template <int Bytes, bool WithFused>
void interleaved_peaks(double* unfused, double* fused) {
    *unfused = 0.0;
    *fused = 0.0;
    for (int block = 0; block < 10; ++block) {
        *unfused = std::max(*unfused, peak_rate<Peak::unfused, Bytes>(10));
        if constexpr (WithFused) *fused = std::max(*fused, peak_rate<Peak::fused, Bytes>(10));
    }
}

#if defined(__FMA__)
constexpr bool kFused = true;
#else
constexpr bool kFused = false;
#endif

int main(int argc, char** argv) {
    const bool variants = argc > 1 && std::strcmp(argv[1], "--variants") == 0;
    peak_rate<Peak::unfused, 16>(100);  // warm-up: the core settles at its vector clock
    std::string peak = "{\"128\": " + std::to_string(peak_rate<Peak::unfused, 16>(100));
    std::string widest = "128";
    std::string fused = "{";
    double unfused_rate = 0.0, fused_rate = 0.0;
#ifdef __AVX__
    interleaved_peaks<32, kFused>(&unfused_rate, &fused_rate);
    peak += ", \"256\": " + std::to_string(unfused_rate);
    if (kFused) fused += "\"256\": " + std::to_string(fused_rate);
    widest = "256";
#endif
#ifdef __AVX512F__
    peak_rate<Peak::unfused, 64>(100);  // warm-up at the AVX-512 clock
    interleaved_peaks<64, true>(&unfused_rate, &fused_rate);
    peak += ", \"512\": " + std::to_string(unfused_rate);
    fused += ", \"512\": " + std::to_string(fused_rate);
    widest = "512";
#endif
    peak += "}";
    fused += "}";
    std::printf("{\"peak\": %s, \"widest\": \"%s\", \"fused\": %s, \"variants\": %s}\n",
                peak.c_str(), widest.c_str(), fused.c_str(),
                variants ? variant_rates(5).c_str() : "{}");
    return 0;
}
