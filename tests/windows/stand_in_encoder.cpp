// SPDX-License-Identifier: MIT
// stand_in_encoder.cpp -- a stand-in for ffmpeg.exe in the Windows tests (Wine
// cannot pipe into a Linux ffmpeg). It reads its standard input to the end
// and appends what it got to a report: one line per argument as it arrived
// (hex UTF-16, so quoting faults show exactly), then the byte count and a
// checksum of the input.
//   stand_in_encoder REPORT CODE [ARG...]   (the unit tests) report to REPORT, exit with CODE
//   ffmpeg ... file:OUTPUT                  (copied as ffmpeg.exe; STAND_IN_REPORT names the
//                                           report) writes OUTPUT as an encoder would, exits 0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>   // _O_BINARY
#include <io.h>

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* reportPath = _wgetenv(L"STAND_IN_REPORT");
    const bool asFfmpeg = reportPath != nullptr;
    if (!asFfmpeg) {
        if (argc < 3)
            return 100;
        reportPath = argv[1];
    }
    FILE* report = _wfopen(reportPath, L"ab");
    if (!report)
        return 101;
    for (int i = 0; i < argc; ++i) {
        for (const wchar_t* c = argv[i]; *c; ++c)
            std::fprintf(report, "%04x", static_cast<unsigned>(*c));
        std::fprintf(report, "\n");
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
    std::fprintf(report, "bytes %llu sum %llu\n", bytes, sum);
    std::fclose(report);
    if (!asFfmpeg)
        return std::wcstol(argv[2], nullptr, 10);
    // The output file: the last argument, a file: URL.
    const wchar_t* output = argv[argc - 1];
    if (std::wcsncmp(output, L"file:", 5) == 0)
        output += 5;
    FILE* out = _wfopen(output, L"wb");
    if (!out)
        return 1;
    std::fprintf(out, "stand-in encoder output: %llu bytes in\n", bytes);
    std::fclose(out);
    return 0;
}
