# SPDX-License-Identifier: MIT
# mingw-w64-x86_64.cmake -- CMake toolchain file: 64-bit Windows programs
# cross-built on Debian with MinGW-w64 (the posix thread model, for
# std::thread), run and tested under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<the static libraries' prefix>
#
# scripts/setup-windows builds the libraries (SDL2, libxmp, FreeType, libpng, libdeflate,
# GoogleTest) with this same file and then the project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(PKG_CONFIG_EXECUTABLE ${MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the MinGW prefix")

# Libraries and headers only from the MinGW sysroot and the prefixes given in
# CMAKE_PREFIX_PATH; programs (code generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and generators built for Windows run through Wine. Debian 12's wine
# package puts `wine` on PATH (not wine64); it runs 64-bit programs as well.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Programs link libgcc and libstdc++ (and winpthread) statically: the .exe
# needs no DLL beside it beyond those Windows itself has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
