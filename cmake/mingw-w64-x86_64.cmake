# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64-posix; `make windows-check` installs it and
# Wine when missing):
#   cmake -S . -B build-mingw --toolchain cmake/mingw-w64-x86_64.cmake -DTAVLEX_PYTHON=OFF
# The programs are Windows console programs; on this machine they run under
# Wine (wine64), which the tests use as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVLEX_CROSS_TRIPLE x86_64-w64-mingw32)
# The posix flavour: its libstdc++ has std::thread and friends (winpthreads).
set(CMAKE_C_COMPILER ${TAVLEX_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVLEX_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVLEX_CROSS_TRIPLE}-windres)

# Libraries and headers from the target's own tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVLEX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# How to run what is built: Wine's 64-bit launcher, which Debian keeps in the
# package's own folder rather than on PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
