// Runs raw 16-bit little-endian PCM through the filter front end as the program's file worker
// does (4096-byte blocks, format and switches set first) and writes the bytes each Process call
// gives back, so that an independent model of the chain can be compared with it sample by sample.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

namespace {

constexpr int kBlockBytes = 4096;

void PrintUsage(std::FILE* pOut) {
    std::fputs(
        "usage: frontend_run RATE CHANNELS ZOOMCONE HUSHLINE IN.raw OUT.raw\n"
        "Filters IN.raw (16-bit little-endian PCM, interleaved when CHANNELS is 2) in 4096-byte\n"
        "blocks with the given switches (0 or 1) and writes what every block gives back to\n"
        "OUT.raw. Both switches off copies the input.\n",
        pOut);
}

bool ParseInt(const char* psz, int* pn) {
    char* pEnd = nullptr;
    const long n = std::strtol(psz, &pEnd, 10);
    if (pEnd == psz || *pEnd != '\0') {
        return false;
    }
    *pn = static_cast<int>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    int nRate = 0, nChannels = 0, nZoomcone = 0, nHushline = 0;
    if (argc != 7 || !ParseInt(argv[1], &nRate) || !ParseInt(argv[2], &nChannels) ||
        !ParseInt(argv[3], &nZoomcone) || !ParseInt(argv[4], &nHushline)) {
        PrintUsage(stderr);
        return 2;
    }
    std::FILE* pIn = std::fopen(argv[5], "rb");
    if (pIn == nullptr) {
        std::fprintf(stderr, "frontend_run: cannot open %s\n", argv[5]);
        return 1;
    }
    std::FILE* pOut = std::fopen(argv[6], "wb");
    if (pOut == nullptr) {
        std::fprintf(stderr, "frontend_run: cannot create %s\n", argv[6]);
        std::fclose(pIn);
        return 1;
    }
    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(nRate, nChannels, 16);
    RequestSwitches(filters, nZoomcone, nHushline);

    std::vector<uint8_t> block(kBlockBytes);
    size_t nRead = 0;
    int nStatus = 0;
    while ((nRead = std::fread(block.data(), 1, block.size(), pIn)) > 0) {
        int nWritten = static_cast<int>(nRead);
        if (nZoomcone || nHushline) {
            nWritten = filters.Process(block.data(), static_cast<int>(nRead));
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(nWritten), pOut) !=
            static_cast<size_t>(nWritten)) {
            std::fprintf(stderr, "frontend_run: cannot write %s\n", argv[6]);
            nStatus = 1;
            break;
        }
    }
    if (std::ferror(pIn)) {
        std::fprintf(stderr, "frontend_run: cannot read %s\n", argv[5]);
        nStatus = 1;
    }
    std::fclose(pIn);
    if (std::fclose(pOut) != 0) {
        nStatus = 1;
    }
    return nStatus;
}
