// SPDX-License-Identifier: MIT
// png_skip_shim.c -- preloaded into the demo by png_sink_bench: the PNG encoding left out of a capture
//
// Stands in for libdeflate's libdeflate_zlib_compress, which the PNG writer
// calls once a picture: nothing is compressed and one byte is said to be
// written, so a folder capture still reads every frame back, queues it,
// turns it into scanlines and writes its file (the chunks around an IDAT of
// one byte, not a picture) under its name. The capture with and without it
// shows what the compression adds to the capture's time.
#include <stddef.h>

struct libdeflate_compressor;

size_t libdeflate_zlib_compress(struct libdeflate_compressor* compressor, const void* in, size_t inBytes, void* out,
                                size_t outBytes)
{
    (void)compressor;
    (void)in;
    (void)inBytes;
    if (outBytes > 0)
        *(unsigned char*)out = 0;
    return outBytes > 0 ? 1 : 0;
}
