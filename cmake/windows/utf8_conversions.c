// SPDX-License-Identifier: MIT
/* utf8_conversions.c -- linked into every Windows program of the build: the
 * C runtime's conversions of one character between char and wchar_t
 * (mbrtowc, wcrtomb) and MB_CUR_MAX take the char side as UTF-8.
 *
 * Every char string of the programs is UTF-8: the manifest sets the UTF-8
 * code page, so arguments, the environment and the runtime's file calls
 * (open, fopen, _mkdir: the ANSI Win32 calls) are UTF-8. libstdc++'s
 * std::filesystem::path converts a char path to its wchar_t one and back
 * through mbrtowc and wcrtomb, and msvcrt's, in its "C" locale, take each
 * byte for one character (U+0000..U+00FF): "Zoë" became "ZoÃ«" and a capture
 * folder was made under that name. msvcrt has no UTF-8 locale to switch to,
 * so the program brings these three of its own; the linker takes them before
 * the runtime's.
 *
 * wchar_t is UTF-16: a character beyond U+FFFF is a surrogate pair, which
 * takes two calls each way, the pending half kept in the mbstate_t (an int
 * here). mbrtowc returns the high half for the first byte of a four-byte
 * sequence and the low half for its three others. A sequence cut short by
 * the end of the input is reported as incomplete ((size_t)-2) without
 * consuming it: the callers (libstdc++'s codecvt) always offer the whole
 * rest of the string. */
#include <errno.h>
#include <stddef.h>
#include <wchar.h>

static int isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/* The number of bytes of a sequence that starts with `lead`, 0 for a byte that starts none. */
static size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

static size_t invalid(mbstate_t* state)
{
    *state = 0;
    errno = EILSEQ;
    return (size_t)-1;
}

size_t mbrtowc(wchar_t* out, const char* in, size_t size, mbstate_t* state)
{
    static mbstate_t own;
    if (!state)
        state = &own;
    if (!in) {
        *state = 0;
        return 0;
    }
    if (size == 0)
        return (size_t)-2;
    const unsigned char* s = (const unsigned char*)in;
    if (*state) {   // the low half of a pair: the three continuation bytes, checked before
        if (size < 3)
            return (size_t)-2;
        if (out)
            *out = (wchar_t)(*state & 0xFFFF);
        *state = 0;
        return 3;
    }
    const size_t length = sequenceLength(s[0]);
    if (length == 0)
        return invalid(state);
    if (size < length)
        return (size_t)-2;
    if (length == 1) {
        if (out)
            *out = (wchar_t)s[0];
        return s[0] ? 1 : 0;
    }
    unsigned long code = s[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(s[i]))
            return invalid(state);
        code = (code << 6) | (s[i] & 0x3F);
    }
    /* Overlong forms, UTF-16 surrogates and code points past U+10FFFF are no characters. */
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return invalid(state);
    if (code < 0x10000) {
        if (out)
            *out = (wchar_t)code;
        return length;
    }
    code -= 0x10000;
    if (out)
        *out = (wchar_t)(0xD800 + (code >> 10));
    *state = (mbstate_t)(0x10000 | (0xDC00 + (code & 0x3FF)));   // nonzero while the low half is due
    return 1;
}

size_t wcrtomb(char* out, wchar_t wide, mbstate_t* state)
{
    static mbstate_t own;
    if (!state)
        state = &own;
    if (!out) {   // as wcrtomb(buffer, L'\0', state): back to the initial state
        *state = 0;
        return 1;
    }
    unsigned long code = (unsigned long)wide & 0xFFFF;
    if (*state) {   // a high half came before: this must be the low half
        if (code < 0xDC00 || code > 0xDFFF)
            return invalid(state);
        code = 0x10000 + (((unsigned long)*state - 0xD800) << 10) + (code - 0xDC00);
        *state = 0;
    } else if (code >= 0xD800 && code <= 0xDBFF) {
        *state = (mbstate_t)code;
        return 0;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return invalid(state);
    }
    unsigned char* s = (unsigned char*)out;
    if (code < 0x80) {
        s[0] = (unsigned char)code;
        return 1;
    }
    if (code < 0x800) {
        s[0] = (unsigned char)(0xC0 | (code >> 6));
        s[1] = (unsigned char)(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        s[0] = (unsigned char)(0xE0 | (code >> 12));
        s[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
        s[2] = (unsigned char)(0x80 | (code & 0x3F));
        return 3;
    }
    s[0] = (unsigned char)(0xF0 | (code >> 18));
    s[1] = (unsigned char)(0x80 | ((code >> 12) & 0x3F));
    s[2] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
    s[3] = (unsigned char)(0x80 | (code & 0x3F));
    return 4;
}

size_t mbrlen(const char* in, size_t size, mbstate_t* state)
{
    static mbstate_t own;
    return mbrtowc(NULL, in, size, state ? state : &own);
}

/* The string conversions, as mbrtowc and wcrtomb in a loop (they share an
 * object file with those in the runtime's library, which must not be
 * linked beside these). */
size_t mbsrtowcs(wchar_t* out, const char** in, size_t capacity, mbstate_t* state)
{
    static mbstate_t own;
    if (!state)
        state = &own;
    const char* s = *in;
    size_t count = 0;
    while (!out || count < capacity) {
        wchar_t wide;
        const size_t used = mbrtowc(&wide, s, 4, state);
        if (used == (size_t)-1 || used == (size_t)-2) {
            if (out)
                *in = s;
            errno = EILSEQ;
            return (size_t)-1;
        }
        if (used == 0) {   // the terminating zero
            if (out) {
                out[count] = 0;
                *in = NULL;
            }
            return count;
        }
        if (out)
            out[count] = wide;
        ++count;
        s += used;
    }
    *in = s;
    return count;
}

size_t wcsrtombs(char* out, const wchar_t** in, size_t capacity, mbstate_t* state)
{
    static mbstate_t own;
    if (!state)
        state = &own;
    const wchar_t* s = *in;
    size_t count = 0;
    for (;; ++s) {
        char bytes[4];
        const size_t length = *s ? wcrtomb(bytes, *s, state) : 1;
        if (length == (size_t)-1) {
            if (out)
                *in = s;
            return (size_t)-1;
        }
        if (out && count + length > capacity) {   // no character is written in part
            *in = s;
            return count;
        }
        if (!*s) {
            if (out) {
                out[count] = 0;
                *in = NULL;
            }
            return count;
        }
        for (size_t i = 0; i < length; ++i)
            if (out)
                out[count + i] = bytes[i];
        count += length;
    }
}

/* MB_CUR_MAX is a call through this import pointer (ctype.h, stdlib.h):
 * libstdc++ sizes its conversion buffers by it. */
static int __cdecl utf8MaxLength(void) { return 4; }
int(__cdecl* __imp____mb_cur_max_func)(void) = utf8MaxLength;
