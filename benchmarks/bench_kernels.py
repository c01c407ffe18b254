"""The AVX2 and AVX-512 variants of the product and of the LU factorization,
each as a share of this core's unfused multiply-add peak at its own vector
width (kernel_rates, a C++ program built with the module, times them on the
same matrices). The library runs the widest variant the processor supports,
whose shares bench_core.py and bench_linalg.py report through the module;
this table shows how the narrower one compares on the same core.
"""

import sys

from harness import kernel_rates
from summary import record

WIDTH = {"avx2": "256", "avx512": "512"}


def main():
    if "--quick" in sys.argv:
        return
    rates = kernel_rates("--variants")
    print(f"{'variant':<8} {'kernel':<5} {'n':>5} {'GFLOP/s':>8} {'peak':>6} {'share':>6}")
    for variant, kernels in rates["variants"].items():
        peak = rates["peak"][WIDTH[variant]]
        for kernel, by_size in kernels.items():
            for n, rate in by_size.items():
                print(f"{variant:<8} {kernel:<5} {n:>5} {rate:8.1f} {peak:6.1f} {rate / peak:6.2f}")
                record(
                    f"{kernel} {variant} variant share",
                    f"n={n}",
                    rate / peak,
                    None,
                    f"GFLOP/s / unfused {WIDTH[variant]}-bit peak",
                )


if __name__ == "__main__":
    main()
