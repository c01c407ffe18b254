#!/usr/bin/env bash
# Sets up an AArch64 Python environment that runs on this x86-64 machine under
# qemu-user, and installs the project into it the way an AArch64 user would:
#   1. CPython 3.14 for arm64, unpacked from Debian's packages
#      (tools/provision-python.sh arm64, cached outside the work tree);
#   2. the project's wheel, cross-built by scikit-build-core with Debian's
#      AArch64 compiler (cmake/aarch64-linux-gnu.cmake) and tagged
#      linux_aarch64;
#   3. a virtual environment made by that interpreter, into which the wheel
#      is installed with its dependencies (NumPy's AArch64 wheel from the
#      package index) and the test tools named in AARCH64_TEST_PACKAGES.
# tools/aarch64-python then runs that environment's interpreter.
#
# Usage: tools/setup-aarch64-env.sh <work folder> (for example
# build/cross-aarch64); the wheel, its build and the environment live under
# it, and a second run reuses them: the wheel build is incremental, and the
# install replaces what changed.
set -euo pipefail

log() { echo "setup-aarch64-env: $*" >&2; }

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
host_python="$root/.venv/bin/python"
venv="$work/venv"
dist="$work/dist"
# What the tests need besides the project and its dependencies.
test_packages=${AARCH64_TEST_PACKAGES:-"pytest>=8.3 hypothesis>=6.100 scipy>=1.16"}

prefix_python=$("$root/tools/provision-python.sh" arm64)
prefix=${prefix_python%/usr/bin/python3.14}
emulate() { qemu-aarch64 -L "$prefix" "$@"; }

soabi=cpython-314-aarch64-linux-gnu

# Debian compiles a package's Python files when it installs it; unpacked, the
# standard library has none, and compiling it at every start under emulation
# costs a minute. Bytecode does not depend on the processor: this machine's
# CPython 3.14 compiles it once (later runs find it up to date).
"$host_python" -m compileall -q -j0 "$prefix/usr/lib/python3.14" >&2

# 1. The wheel. scikit-build-core takes the target's platform tag and module
# suffix from these two variables; CMake compiles against the target's
# headers, and pybind11 is told the module's file suffix rather than asking
# the host interpreter, which only runs the build.
log "building the linux_aarch64 wheel"
mkdir -p "$dist"
rm -f "$dist"/*.whl
_PYTHON_HOST_PLATFORM=linux-aarch64 \
  SETUPTOOLS_EXT_SUFFIX=".$soabi.so" \
  "$host_python" -m pip wheel --quiet --disable-pip-version-check --no-build-isolation --no-deps \
  --wheel-dir "$dist" "$root" \
  --config-settings=build-dir="$work/wheel-build" \
  --config-settings=cmake.define.CMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  --config-settings=cmake.define.Python_INCLUDE_DIR="$prefix/usr/include/python3.14" \
  --config-settings=cmake.define.Python_SOABI="$soabi" \
  --config-settings=cmake.define.PYTHON_MODULE_EXTENSION=".$soabi.so" >&2
wheel=$(ls "$dist"/*-linux_aarch64.whl)

# 2. The environment, made by the AArch64 interpreter itself, and filled by
# pip on this machine on the target's behalf: pip picks the wheels an AArch64
# CPython 3.14 accepts (the project's, NumPy's manylinux ones, the pure-Python
# test tools) and installs them, the project's dependencies resolved from its
# wheel's metadata as for any user. (The target's own pip works too, but
# under emulation it takes minutes to install itself.)
if [ ! -f "$venv/pyvenv.cfg" ]; then
  log "creating $venv"
  emulate "$prefix_python" -m venv --without-pip "$venv"
fi
site_packages=$(ls -d "$venv"/lib/python3.14/site-packages)
log "installing $(basename "$wheel") and the test tools"
read -ra wanted <<<"$test_packages"
"$host_python" -m pip install --quiet --disable-pip-version-check --upgrade \
  --target "$site_packages" --only-binary=:all: --python-version 3.14 --implementation cp \
  --abi cp314 --platform linux_aarch64 --platform manylinux_2_28_aarch64 \
  "$wheel" "${wanted[@]}" >&2
