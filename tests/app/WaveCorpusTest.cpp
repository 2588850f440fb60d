// The seed corpus of the wave file fuzzer: small real RIFF WAVE files, written by the builders of
// these tests. The test checks that the files in the corpus folder are exactly what the builders
// make and that the reader takes each as it should. NORVIK_REGENERATE_CORPUS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CWaveFile.h"
#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"

namespace {

using riff::Chunk;
using riff::ChunkClaiming;
using riff::Le16;
using riff::PcmFormatChunk;
using riff::Riff;

// A triangle tone of 16-bit samples, the same on every channel, in whole integers so the files
// come out the same with any compiler. One period is 32 frames.
std::string Tone16(std::size_t nFrames, int nChannels) {
    std::string s;
    for (std::size_t i = 0; i < nFrames; ++i) {
        const int nPhase = static_cast<int>(i % 32);
        const int nSample = (nPhase < 16 ? nPhase : 32 - nPhase) * 2000 - 16000;
        for (int c = 0; c < nChannels; ++c) {
            s += Le16(static_cast<std::uint16_t>(nSample));
        }
    }
    return s;
}

// The same tone as unsigned 8-bit samples.
std::string Tone8(std::size_t nFrames) {
    std::string s;
    for (std::size_t i = 0; i < nFrames; ++i) {
        const int nPhase = static_cast<int>(i % 32);
        s += static_cast<char>(128 + (nPhase < 16 ? nPhase : 32 - nPhase) * 7 - 56);
    }
    return s;
}

struct Seed {
    const char* pszName;
    std::string sFile;
    std::uint16_t nChannels;  // the format the reader reports
    std::size_t cbData;       // the data it yields
};

std::vector<Seed> Seeds() {
    const std::string sInfo = Chunk("LIST", "INFO" + Chunk("INAM", "Norvik test tone"));
    const std::string sStereo = Tone16(256, 2);
    return {
        {"mono-11025-16.wav", Riff(PcmFormatChunk(1, 11025, 16) + Chunk("data", Tone16(300, 1))), 1,
         600},
        {"stereo-11025-16.wav", Riff(PcmFormatChunk(2, 11025, 16) + Chunk("data", sStereo)), 2,
         1024},
        {"mono-8000-8-odd-data.wav",
         Riff(PcmFormatChunk(1, 8000, 8) + Chunk("data", Tone8(101)) + sInfo), 1, 101},
        {"stereo-44100-16-chunks-before-format.wav",
         Riff(sInfo + Chunk("JUNK", std::string(7, '\0')) + PcmFormatChunk(2, 44100, 16) +
              Chunk("data", sStereo)),
         2, 1024},
        {"non-pcm-with-extra-bytes.wav",
         Riff(Chunk("fmt ", riff::FormatFields(0x11, 1, 11025, 4) + Le16(2) + Le16(505)) +
              Chunk("fact", riff::Le32(1010)) + Chunk("data", Tone8(256))),
         1, 256},
        {"extensible-stereo-16.wav",
         Riff(Chunk("fmt ", riff::FormatFields(0xFFFE, 2, 11025, 16) + Le16(22) + Le16(16) +
                                riff::Le32(3) + Le16(1) + std::string(14, '\x11')) +
              Chunk("data", sStereo)),
         2, 1024},
        {"format-after-data.wav", Riff(Chunk("data", sStereo) + PcmFormatChunk(2, 11025, 16)), 2,
         1024},
        {"data-cut-off.wav",
         Riff(PcmFormatChunk(2, 11025, 16) + ChunkClaiming("data", 4096, sStereo)), 2, 1024},
        {"empty-data.wav", Riff(PcmFormatChunk(2, 11025, 16) + Chunk("data", "")), 2, 0},
    };
}

std::string ReadFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(WaveCorpus, SeedsAreWaveFilesMadeByTheseBuilders) {
    const std::string sCorpus = NORVIK_WAVE_CORPUS_DIR;
    const char* pszRegenerate = std::getenv("NORVIK_REGENERATE_CORPUS");
    const bool bRegenerate = pszRegenerate && std::string(pszRegenerate) == "1";
    CTempFolder folder;
    for (const Seed& seed : Seeds()) {
        SCOPED_TRACE(seed.pszName);
        const std::string sPath = sCorpus + "/" + seed.pszName;
        if (bRegenerate) {
            std::ofstream(sPath, std::ios::binary | std::ios::trunc) << seed.sFile;
        }
        EXPECT_EQ(ReadFile(sPath), seed.sFile) << "regenerate with NORVIK_REGENERATE_CORPUS=1";

        CWaveFile wave;
        ASSERT_TRUE(wave.Open(folder.Write("seed.wav", seed.sFile).c_str()));
        EXPECT_EQ(wave.GetFormat()->GetChannels(), seed.nChannels);
        std::vector<char> block(4096);
        std::size_t cbData = 0;
        for (unsigned int cb; (cb = wave.Read(block.data(), 4096)) != 0;) {
            cbData += cb;
        }
        EXPECT_EQ(cbData, seed.cbData);
    }
}

}  // namespace
