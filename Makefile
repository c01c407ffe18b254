# Two commands from a fresh clone: `make demo` and `make test`. Both set up
# CPython 3.14 and .venv when needed (tools/setup-venv.sh, idempotent), build
# the module into $(BUILD)/module and run with it on PYTHONPATH.

BUILD ?= build
VENV := .venv
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=
PYTEST_ARGS ?=
RUN := PYTHONPATH=$(CURDIR)/$(BUILD)/module $(PYTHON)

.PHONY: setup build test sanitize fuzz demo figures bench format clean

setup:
	@tools/setup-venv.sh

$(BUILD)/build.ninja: | setup
	$(VENV)/bin/cmake -S . -B $(BUILD) -G Ninja \
	  -DCMAKE_MAKE_PROGRAM=$(CURDIR)/$(VENV)/bin/ninja \
	  -DPython_EXECUTABLE=$(CURDIR)/$(PYTHON) \
	  -Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	$(VENV)/bin/cmake --build $(BUILD)

test: build
	$(RUN) -m pytest $(PYTEST_ARGS)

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
# alone with an output folder argument). ensemble.py starts a local Dask
# cluster of two worker processes. The README's figure is refreshed from the
# same run.
FIGURE_SCRIPTS := pendulum lorenz_attractor optimiser_paths lstsq_fit bench_ratios ensemble
README_FIGURE := pendulum.png
figures: build
	@for script in $(FIGURE_SCRIPTS); do \
	  $(RUN) examples/$$script.py $(CURDIR)/$(BUILD)/figures || exit 1; \
	done
	cp $(BUILD)/figures/$(README_FIGURE) examples/figures/$(README_FIGURE)

bench: build
	$(RUN) benchmarks/run.py

format: setup
	$(VENV)/bin/clang-format -i $$(git ls-files "*.[ch]pp")

clean:
	rm -rf $(BUILD)
