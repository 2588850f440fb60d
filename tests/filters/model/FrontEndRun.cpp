// Runs raw 16-bit little-endian PCM through the filter front end as the program's file worker
// does (4096-byte blocks, format and switches set first, switches requested again whenever they
// change) and writes the bytes each Process call gives back, so that an independent model of the
// chain can be compared with it sample by sample. Other block sizes and switch changes at given
// blocks exercise the front end's byte framing and the chain's restarts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

namespace {

// Default block size, the same 4096 bytes the file worker uses. A positive seventh argument
// replaces it.
constexpr int kBlockBytes = 4096;

void PrintUsage(std::FILE* pOut) {
    std::fputs(
        "usage: frontend_run RATE CHANNELS ZOOMCONE HUSHLINE IN.raw OUT.raw\n"
        "                    [BLOCK_BYTES [BLOCK:ZOOMCONE:HUSHLINE ...]]\n"
        "Filters IN.raw (16-bit little-endian PCM, interleaved when CHANNELS is 2) in blocks of\n"
        "BLOCK_BYTES (default 4096) with the given switches (0 or 1) and writes what every block\n"
        "gives back to OUT.raw. BLOCK:ZOOMCONE:HUSHLINE sets the switches from block BLOCK "
        "(counted\n"
        "from 0) on; as in the program, both are requested again (Zoomcone first) when either\n"
        "changes, and a block is processed only while one is on, else copied.\n",
        pOut);
}

// One scheduled change: from block nBlock on, the two switches take these values. Entries for the
// same block are checked in command-line order, so the last one that differs wins.
struct SwitchAt {
    long nBlock;
    int nZoomcone;
    int nHushline;
};

// Expects three base-10 integers separated by ':' with nothing after the third, so "3:1:0" gives
// block 3, Zoomcone 1 and Hushline 0. "3:1", "3::0" and "3:1:0x" are refused. strtol also accepts
// a leading sign and whitespace. On a refusal, fields already parsed stay written.
bool ParseSwitch(const char* psz, SwitchAt* pSwitch) {
    char* pEnd = nullptr;
    pSwitch->nBlock = std::strtol(psz, &pEnd, 10);
    if (pEnd == psz || *pEnd != ':') {
        return false;
    }
    const char* pszZoomcone = pEnd + 1;
    pSwitch->nZoomcone = static_cast<int>(std::strtol(pszZoomcone, &pEnd, 10));
    if (pEnd == pszZoomcone || *pEnd != ':') {
        return false;
    }
    const char* pszHushline = pEnd + 1;
    pSwitch->nHushline = static_cast<int>(std::strtol(pszHushline, &pEnd, 10));
    return pEnd != pszHushline && *pEnd == '\0';
}

// Succeeds only when the whole string is one base-10 integer, so "" and "12abc" fail and leave *pn
// as it was.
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

// Exits with 0 after help or a full run, 2 on bad arguments, and 1 when a file cannot be opened,
// read, written or closed.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    int nRate = 0, nChannels = 0, nZoomcone = 0, nHushline = 0;
    int nBlockBytes = kBlockBytes;
    std::vector<SwitchAt> switches;
    // RATE, CHANNELS and both switches are required. BLOCK_BYTES is optional but must be positive,
    // because it sizes the buffer. Switch values are taken as given and not limited to 0 or 1.
    bool bGood = argc >= 7 && ParseInt(argv[1], &nRate) && ParseInt(argv[2], &nChannels) &&
                 ParseInt(argv[3], &nZoomcone) && ParseInt(argv[4], &nHushline) &&
                 (argc < 8 || (ParseInt(argv[7], &nBlockBytes) && nBlockBytes > 0));
    // Stops at the first argument that does not parse, which then ends in the usage text and exit
    // code 2.
    for (int i = 8; bGood && i < argc; ++i) {
        SwitchAt change{};
        bGood = ParseSwitch(argv[i], &change);
        switches.push_back(change);
    }
    if (!bGood) {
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
    // Mode, format and switches are all set before the first block, in the same order the file
    // worker uses.
    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(nRate, nChannels, 16);
    RequestSwitches(filters, nZoomcone, nHushline);

    std::vector<uint8_t> block(static_cast<size_t>(nBlockBytes));
    size_t nRead = 0;
    int nStatus = 0;
    // Each pass reads up to one block, and only the last read can be short. For example, a
    // 10000-byte file in 4096-byte blocks gives 4096, 4096 and 1808 bytes, and the short block
    // goes to Process at its real length.
    for (long nBlock = 0; (nRead = std::fread(block.data(), 1, block.size(), pIn)) > 0; ++nBlock) {
        for (const SwitchAt& change : switches) {
            // Switches are requested again only when they actually change, so repeating the
            // current values schedules no restart.
            if (change.nBlock == nBlock &&
                (change.nZoomcone != nZoomcone || change.nHushline != nHushline)) {
                nZoomcone = change.nZoomcone;
                nHushline = change.nHushline;
                RequestSwitches(filters, nZoomcone, nHushline);
            }
        }
        int nWritten = static_cast<int>(nRead);
        // With both switches off the block is copied unchanged and never reaches the front end.
        if (nZoomcone || nHushline) {
            // Process works in place and returns how many bytes of the buffer to keep, which need
            // not equal nRead.
            nWritten = filters.Process(block.data(), static_cast<int>(nRead));
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(nWritten), pOut) !=
            static_cast<size_t>(nWritten)) {
            std::fprintf(stderr, "frontend_run: cannot write %s\n", argv[6]);
            nStatus = 1;
            break;
        }
    }
    // fread returns 0 both at end of file and on error, so ferror is what tells the two apart
    // after the loop.
    if (std::ferror(pIn)) {
        std::fprintf(stderr, "frontend_run: cannot read %s\n", argv[5]);
        nStatus = 1;
    }
    std::fclose(pIn);
    // A failing close can mean buffered output was never written, so it also counts as a failure.
    if (std::fclose(pOut) != 0) {
        nStatus = 1;
    }
    return nStatus;
}
