// libFuzzer target for the wave file reader. The input is written to a file and opened; the data
// is read to the end in pieces of changing size, rewound, and read again in other pieces. Beyond
// the sanitizers' checks it stops on any read that returns more than asked, on more data than the
// file holds, and on a second pass that differs from the first.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/CWaveFile.h"

namespace {

// Piece sizes of the two passes: single bytes, odd sizes, the engine's 4096-byte block, the size
// of the I/O buffer and around it, and more than any input.
constexpr unsigned int kFirstPass[] = {4096, 1, 4095, 3, 8192, 8193, 7, 65536};
constexpr unsigned int kSecondPass[] = {1, 2, 4097, 333, 100000, 4096};
constexpr unsigned int kLargestPiece = 100000;
// A pass never takes more pieces than this: a reader that never ends shows as a failure.
constexpr int kMaxPieces = 1 << 20;

[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "wave file fuzzer: %s\n", pszWhat);
    std::abort();
}

std::string g_sFolder;
std::string g_sInput;

void RemoveInputFolder() {
    unlink(g_sInput.c_str());
    rmdir(g_sFolder.c_str());
}

// The file that holds the current input, in a temporary folder of this process.
const std::string& InputPath() {
    if (g_sInput.empty()) {
        const char* pszTmp = std::getenv("TMPDIR");
        std::string sTemplate =
            std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/wave-fuzz-XXXXXX";
        if (!mkdtemp(sTemplate.data())) {
            Fail("cannot create a temporary folder");
        }
        g_sFolder = sTemplate;
        g_sInput = g_sFolder + "/input.wav";
        std::atexit(RemoveInputFolder);
    }
    return g_sInput;
}

// Reads the data to its end, cycling through the piece sizes. Each piece ends exactly at the end
// of the buffer, so a write past the length asked for is a heap overflow the sanitizer sees.
std::string ReadPass(CWaveFile& wave, const unsigned int* pcbPieces, std::size_t nPieces,
                     std::size_t cbFile) {
    static std::vector<unsigned char> buffer(kLargestPiece);
    std::string sData;
    for (int i = 0; i < kMaxPieces; ++i) {
        const unsigned int cbPiece = pcbPieces[static_cast<std::size_t>(i) % nPieces];
        unsigned char* pbPiece = buffer.data() + (buffer.size() - cbPiece);
        const unsigned int cb = wave.Read(pbPiece, cbPiece);
        if (cb > cbPiece) {
            Fail("Read returned more than asked");
        }
        if (cb == 0) {
            return sData;
        }
        sData.append(reinterpret_cast<const char*>(pbPiece), cb);
        if (sData.size() > cbFile) {
            Fail("more data than the file holds");
        }
    }
    Fail("Read never came to an end");
}

// Touches every byte of the format block, so that a block shorter than it claims is seen.
unsigned int SumFormatBlock(const CWaveFormat& wfx) {
    const auto* pb = reinterpret_cast<const unsigned char*>(&wfx);
    unsigned int nSum = 0;
    for (std::size_t i = 0; i < sizeof(CWaveFormat) + wfx.GetExtraSize(); ++i) {
        nSum += pb[i];
    }
    return nSum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pbData, std::size_t cbData) {
    {
        // A fresh file each time: rewriting a truncated one makes some file systems (ext4) put
        // its blocks on the disk at once, which slows fuzzing twentyfold.
        unlink(InputPath().c_str());
        std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pbData), static_cast<std::streamsize>(cbData));
        if (!file.flush()) {
            Fail("cannot write the input file");
        }
    }
    CWaveFile wave;
    if (!wave.Open(InputPath().c_str())) {
        if (wave.GetFormat() || wave.GetLastResult() == MMSYSERR_NOERROR) {
            Fail("a failed Open left a format or no reason");
        }
        return 0;
    }
    if (!wave.GetFormat()) {
        Fail("an open reader has no format");
    }
    if (sizeof(CWaveFormat) + wave.GetFormat()->GetExtraSize() > cbData) {
        Fail("more format bytes than the file holds");
    }
    volatile unsigned int nSink = SumFormatBlock(*wave.GetFormat());
    (void)nSink;

    const std::string sFirst = ReadPass(wave, kFirstPass, std::size(kFirstPass), cbData);
    if (wave.StartDataRead()) {
        const std::string sSecond = ReadPass(wave, kSecondPass, std::size(kSecondPass), cbData);
        if (sSecond != sFirst) {
            Fail("the second pass differs from the first");
        }
    } else if (!sFirst.empty()) {
        Fail("data was read but the rewind cannot find it");
    }
    wave.Close();
    unsigned char b = 0;
    if (wave.Read(&b, 1) != 0 || wave.GetFormat()) {
        Fail("a closed reader still reads");
    }
    wave.Close();
    return 0;
}
