# Cross-compiling for 64-bit Arm Linux with Debian's cross toolchain
# (packages g++-aarch64-linux-gnu and qemu-user; `make cross-check` installs
# them when missing):
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake -DTAVLEX_PYTHON=OFF
# Programs built this way run on an x86-64 machine under qemu-user, which
# reads the target's C and C++ runtime from the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TAVLEX_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TAVLEX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAVLEX_CROSS_TRIPLE}-g++)

# Libraries and headers come from the target's sysroot only, never the host's;
# programs (build tools) from the host. Packages may also come from prefixes
# given in CMAKE_PREFIX_PATH, where other cross-built packages are installed.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVLEX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# How to run what is built (try_run, tests): under user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TAVLEX_CROSS_TRIPLE})
