// SPDX-License-Identifier: MIT
// png_skip_shim.c -- preloaded into the demo by png_sink_bench: the PNG encoding left out of a capture
//
// Stands in for libpng's png_image_write_to_memory: nothing is compressed and
// the "encoded" picture has no bytes, so a folder capture still reads every
// frame back, queues it, swaps its channels on the writer threads and writes
// (empty) files under their names, but does no compression. The capture with
// and without it shows what the encoding adds to the capture's time.
#include <stddef.h>

typedef size_t png_alloc_size_t;

int png_image_write_to_memory(void* image, void* memory, png_alloc_size_t* memoryBytes, int convertTo8Bit,
                              const void* buffer, int rowStride, const void* colormap)
{
    (void)image;
    (void)memory;
    (void)convertTo8Bit;
    (void)buffer;
    (void)rowStride;
    (void)colormap;
    *memoryBytes = 0;
    return 1;
}
