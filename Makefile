# Two commands from a fresh clone: `make demo` and `make test`. Both set up
# CPython 3.14 and .venv when needed (tools/setup-venv.sh, idempotent), build
# the module into $(BUILD)/module and run with it on PYTHONPATH.

BUILD ?= build
VENV := .venv
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=
PYTEST_ARGS ?=
RUN := PYTHONPATH=$(CURDIR)/$(BUILD)/module $(PYTHON)

.PHONY: setup build lint test sanitize fuzz demo bench format clean

setup:
	@tools/setup-venv.sh

$(BUILD)/build.ninja: | setup
	$(VENV)/bin/cmake -S . -B $(BUILD) -G Ninja \
	  -DCMAKE_MAKE_PROGRAM=$(CURDIR)/$(VENV)/bin/ninja \
	  -DPython_EXECUTABLE=$(CURDIR)/$(PYTHON) \
	  -Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	$(VENV)/bin/cmake --build $(BUILD)

# The Python must be formatted and lint-clean (pyproject.toml [tool.ruff]);
# both checks take well under a second, so they run before the build.
lint: setup
	$(VENV)/bin/ruff format --check .
	$(VENV)/bin/ruff check .

test: lint build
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

bench: build
	$(RUN) benchmarks/run.py

format: setup
	$(VENV)/bin/clang-format -i $$(git ls-files "*.[ch]pp")
	$(VENV)/bin/ruff format .
	$(VENV)/bin/ruff check --fix .

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
