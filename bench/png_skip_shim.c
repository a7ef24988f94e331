// SPDX-License-Identifier: MIT
// png_skip_shim.c -- preloaded into the demo by png_sink_bench: the PNG encoding left out of a capture
//
// Stands in for libpng's png_write_rows and png_write_end, which the PNG
// writer calls once a picture: the rows are not taken and nothing is
// compressed, so a folder capture still reads every frame back, queues it
// and writes its file (the signature and header only) under its name, with
// no compression. The capture with and without it shows what the encoding
// adds to the capture's time.
typedef struct png_struct_def png_struct;
typedef struct png_info_def png_info;
typedef unsigned char** png_bytepp;

void png_write_rows(png_struct* png, png_bytepp rows, unsigned int count)
{
    (void)png;
    (void)rows;
    (void)count;
}

void png_write_end(png_struct* png, png_info* info)
{
    (void)png;
    (void)info;
}
