// stand_in_encoder.cpp -- a stand-in for ffmpeg.exe in the Windows tests: it
// reads its standard input to the end and writes what it got into the file
// named by its first argument: one line per argument as it arrived (hex
// UTF-16, so quoting faults show exactly), then the byte count and a
// checksum of the input. Exit code: its second argument, a number.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>   // _O_BINARY
#include <cstdlib>
#include <cwchar>
#include <io.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 100;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out)
        return 101;
    for (int i = 0; i < argc; ++i) {
        for (const wchar_t* c = argv[i]; *c; ++c)
            std::fprintf(out, "%04x", static_cast<unsigned>(*c));
        std::fprintf(out, "\n");
    }
    _setmode(0, _O_BINARY);   // as ffmpeg does: text mode would end the input at the first 0x1A byte
    unsigned long long bytes = 0, sum = 0;
    unsigned char buffer[65536];
    for (;;) {
        const int n = _read(0, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
            sum = sum * 31 + buffer[i];
        bytes += static_cast<unsigned>(n);
    }
    std::fprintf(out, "bytes %llu sum %llu\n", bytes, sum);
    std::fclose(out);
    return std::wcstol(argv[2], nullptr, 10);
}
