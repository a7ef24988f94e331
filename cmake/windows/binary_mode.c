// SPDX-License-Identifier: MIT
/* binary_mode.c -- linked into every Windows program of the build: files
 * open in binary mode unless asked otherwise, as on POSIX, so a "w" fopen or
 * an open() without O_BINARY writes "\n" and not "\r\n" (the meshes, WAVs).
 * (MinGW's binmode.o does not take with the msvcrt runtime here.) */
#include <fcntl.h>
#include <stdlib.h>

__attribute__((constructor)) static void binaryMode(void) { *__p__fmode() = _O_BINARY; }
