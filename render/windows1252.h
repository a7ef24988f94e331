// SPDX-License-Identifier: MIT
// windows1252.h -- single-byte character codes to Unicode code points
#pragma once

// Codes 0-255 are read as Windows-1252: 0x80-0x9F become the typographic
// characters that code page puts there (0x80 -> U+20AC euro sign ...); its
// five unassigned codes and every other byte map to the same code point.
// Codes above 255 are passed through as code points.
char32_t windows1252ToUnicode(unsigned code);
