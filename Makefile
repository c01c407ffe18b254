# Two commands from a fresh clone: `make demo` and `make test`. Both set up
# CPython 3.14 and .venv when needed (tools/setup-venv.sh, idempotent), build
# the module into $(BUILD)/module and run with it on PYTHONPATH.
#
# Another compiler gets a build folder of its own: `make test CXX=clang++-14`
# builds in build-clang++-14 (`make test-clang` installs Clang 14 first and
# uses build-clang).

ifeq ($(origin CXX),command line)
BUILD ?= build-$(notdir $(CXX))
COMPILER_FLAGS := -DCMAKE_CXX_COMPILER=$(CXX)
endif
BUILD ?= build
VENV := .venv
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=
PYTEST_ARGS ?=
RUN := PYTHONPATH=$(CURDIR)/$(BUILD)/module $(PYTHON)

.PHONY: setup build lint test test-clang cross-check windows-check numpy-floor sanitize fuzz demo plots figures bench docs docs-screenshots format clean

setup:
	@tools/setup-venv.sh

$(BUILD)/build.ninja: | setup
	$(VENV)/bin/cmake -S . -B $(BUILD) -G Ninja \
	  -DCMAKE_MAKE_PROGRAM=$(CURDIR)/$(VENV)/bin/ninja \
	  -DPython_EXECUTABLE=$(CURDIR)/$(PYTHON) \
	  -Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) \
	  -DTAVLEX_BUILD_VARIANT_CHECKS=ON -DTAVLEX_BUILD_BENCHMARKS=ON $(COMPILER_FLAGS) $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	$(VENV)/bin/cmake --build $(BUILD)

# The Python must be formatted and lint-clean (pyproject.toml [tool.ruff]);
# both checks take well under a second, so they run before the build.
lint: setup
	$(VENV)/bin/ruff format --check .
	$(VENV)/bin/ruff check .

# Debian's own cmake (older than the pip one) builds and consumes the C++
# package too (tests/test_cpp_consumer.py); installed when missing.
test: lint build
	tools/install-packages.sh cmake
	$(RUN) -m pytest $(PYTEST_ARGS)

# The whole suite again on a module, library and C++ checks built by Clang 14
# (Debian's clang-14, installed when missing), with warnings as errors: the
# same bits from either compiler.
test-clang:
	tools/install-packages.sh clang-14
	$(MAKE) test CXX=clang++-14 BUILD=build-clang CMAKE_FLAGS=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON

# AArch64 Linux under qemu-user, twice:
# - the C++ library, the C++ variant checks and the C++ tour cross-compiled
#   (cmake/aarch64-linux-gnu.cmake): the checks pass there, and the tour prints
#   the bits the x86-64 module computes;
# - the Python suite's bit-exact files (AARCH64_TESTS, one list) in an AArch64
#   CPython 3.14 with the project's cross-built linux_aarch64 wheel and NumPy's
#   AArch64 wheel installed (tools/setup-aarch64-env.sh), run through
#   tools/aarch64-python (the package tavlex, from the same wheel, included).
#   There the hypothesis profile "emulated" runs fewer
#   cases per property, and the product's memory test a smaller product;
#   every test runs.
# Installs Debian's cross compiler and qemu-user when missing.
AARCH64_WORK := $(BUILD)/cross-aarch64
AARCH64_TESTS := \
  tests/test_matrix.py tests/test_vector.py tests/test_matrix_arithmetic.py \
  tests/test_numpy_exchange.py tests/test_kernels.py \
  tests/test_elimination.py tests/test_lu.py tests/test_solve.py \
  tests/test_gauss_jordan_lstsq.py tests/test_linalg_module.py \
  tests/test_ode_fixed_step.py tests/test_rk45.py tests/test_ode_solution.py \
  tests/test_bfgs.py tests/test_first_order.py tests/test_newton.py \
  tests/test_optim_records.py \
  tests/test_fuzz_core.py tests/test_fuzz_linalg.py tests/test_fuzz_ode.py \
  tests/test_fuzz_optim.py \
  tests/test_pkg_linalg.py tests/test_pkg_integrate.py tests/test_pkg_optimize.py
cross-check: build
	tools/install-packages.sh g++-aarch64-linux-gnu qemu-user
	$(RUN) -m pytest -m cross tests/test_cross_aarch64.py $(PYTEST_ARGS)
	tools/setup-aarch64-env.sh $(AARCH64_WORK)
	TAVLEX_AARCH64_ENV=$(CURDIR)/$(AARCH64_WORK)/venv \
	  tools/aarch64-python -m pytest $(AARCH64_TESTS) $(PYTEST_ARGS)

# The C++ library (static and as a DLL), its variant checks, the substitution
# check and the C++ tour cross-compiled for 64-bit Windows with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake) and run under Wine: the checks pass there,
# and the tour prints the bits the Linux module computes. The DLL's package
# is installed into $(BUILD)/mingw/prefix. Installs Debian's MinGW-w64
# compiler and Wine when missing.
windows-check: build
	tools/install-packages.sh g++-mingw-w64-x86-64-posix wine64
	$(RUN) -m pytest -m cross tests/test_cross_windows.py $(PYTEST_ARGS)

# The NumPy-facing tests against the oldest NumPy that pyproject.toml allows,
# installed alone in a throwaway venv. The same build serves: pybind11 reaches
# NumPy through its run-time interface, not through headers.
FLOOR_VENV := $(BUILD)/numpy-floor-venv
NUMPY_FLOOR = $$($(PYTHON) -c 'import tomllib; deps = tomllib.load(open("pyproject.toml", "rb"))["project"]["dependencies"]; print(next(d.split(">=")[1] for d in deps if d.startswith("numpy>=")))')
numpy-floor: build
	rm -rf $(FLOOR_VENV)
	$(PYTHON) -m venv --without-pip $(FLOOR_VENV)
	$(VENV)/bin/pip --python $(FLOOR_VENV)/bin/python install -q --disable-pip-version-check \
	  "numpy==$(NUMPY_FLOOR)" pytest hypothesis
	PYTHONPATH=$(CURDIR)/$(BUILD)/module $(FLOOR_VENV)/bin/python -m pytest -q \
	  tests/test_numpy_exchange.py tests/test_ode_solution.py
	$(FLOOR_VENV)/bin/python -c 'import numpy; print("tested against numpy", numpy.__version__)'

# The whole suite against a build with AddressSanitizer and UBSan (no recovery).
# The runtimes are preloaded into the interpreter, whose own allocations are
# not leak-checked.
SAN_BUILD := build-sanitize
SAN_PRELOAD = $$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)
sanitize: setup
	$(MAKE) build BUILD=$(SAN_BUILD) CMAKE_FLAGS="-DTAVLEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"
	LD_PRELOAD="$(SAN_PRELOAD)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TAVLEX_SANITIZED=1 \
	  PYTHONPATH=$(CURDIR)/$(SAN_BUILD)/module $(PYTHON) -m pytest $(PYTEST_ARGS)

# The long fuzzing profile: many more cases per property than `make test`.
fuzz: build
	HYPOTHESIS_PROFILE=long $(RUN) -m pytest tests/test_fuzz_*.py --hypothesis-show-statistics $(PYTEST_ARGS)

demo: build
	$(RUN) examples/tour.py

# The example figures as PNG files in $(BUILD)/figures (each script also runs
# alone with an output folder argument). `plots` runs the scripts that only
# draw (about 30 s on the 2-core machine); `figures` adds ensemble.py, which
# starts a local Dask cluster of two worker processes and integrates its sweep
# twice (about 25 s more, longer on a loaded machine). The committed copies in
# examples/figures (the README's pendulum, the documentation's ensemble) are
# refreshed from the same run.
PLOT_SCRIPTS := pendulum lorenz_attractor optimiser_paths lstsq_fit bench_ratios
COMMITTED_FIGURES := pendulum.png ensemble.png
plots: build
	@for script in $(PLOT_SCRIPTS); do \
	  $(RUN) examples/$$script.py $(CURDIR)/$(BUILD)/figures || exit 1; \
	done

figures: plots
	$(RUN) examples/ensemble.py $(CURDIR)/$(BUILD)/figures
	for figure in $(COMMITTED_FIGURES); do \
	  cp $(BUILD)/figures/$$figure examples/figures/$$figure || exit 1; \
	done

bench: build
	$(RUN) benchmarks/run.py

# The HTML documentation, warnings as errors. The API reference is generated
# from the type stubs (stubs/_Tavlex) and the package's sources
# (python/tavlex); the module is built only for the
# gallery's plots, which docs/conf.py takes from TAVLEX_FIGURES (the ensemble's
# figure is the committed one: the docs need no Dask cluster). The
# examples on the pages run in `make test`.
DOCS_OUT := $(BUILD)/docs
docs: plots
	TAVLEX_FIGURES=$(CURDIR)/$(BUILD)/figures $(VENV)/bin/sphinx-build -q -W --keep-going -b html -d $(DOCS_OUT)/doctrees docs $(DOCS_OUT)/html

# Headless-browser screenshots of a few pages, to look at what readers see.
# Installs Debian's chromium when it is missing.
docs-screenshots: docs
	tools/docs-screenshots.sh $(DOCS_OUT)/html $(DOCS_OUT)/screenshots

format: setup
	$(VENV)/bin/clang-format -i $$(git ls-files "*.[ch]pp")
	$(VENV)/bin/ruff format .
	$(VENV)/bin/ruff check --fix .

clean:
	rm -rf build build-*
