/*
 * Checks CNKFilters, which filters blocks of 16-bit PCM bytes in place through Process and returns
 * how many bytes it gave back. Format and switch requests are stored and applied at the start of
 * the next Process call. A sample split across calls is carried in m_nInCarry, and output bytes
 * that find no room wait in the four-byte m_bOutExtra. The helpers build little-endian PCM from
 * test signals, feed it in pieces of chosen sizes and reassemble the returned bytes. Diagnostics
 * are captured so the tests can check what was reported.
 */
#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "filters/SampleConversion.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/DebugCaptureTest.h"
#include "tests/support/TestSignals.h"

namespace {

// 4096 bytes are 1024 stereo frames or 2048 mono samples of 16 bits.
constexpr int kBlockBytes = 4096;

struct Switches {
    int nZoomcone, nHushline;
};

FilterSetting Setting(int nSelector, int nValue) {
    // Value-initialised, so any field not set below is zero.
    FilterSetting setting{};
    setting.nSelector = nSelector;
    setting.nValue = nValue;
    return setting;
}

// The file worker's calling order: mode, format, then the switches.
void Configure(CNKFilters& filters, int nRate, int nChannels, Switches switches) {
    // Mode 2 is applied before the format; Configure reproduces this order for every test.
    filters.SetMode(2);
    filters.SetFormat(nRate, nChannels, 16);
    RequestSwitches(filters, switches.nZoomcone, switches.nHushline);
}

// 16-bit little-endian PCM of the given floats (rounded, clipped).
std::vector<uint8_t> Pcm(const std::vector<float>& samples) {
    std::vector<uint8_t> bytes;
    for (float f : samples) {
        // Clamps to the 16-bit range, then rounds to nearest; for example 40000 becomes 32767 and
        // -1.4 becomes -1.
        const long n = std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, f)));
        // The round trip through int16_t gives the two's-complement bit pattern, so -1 becomes
        // 0xFFFF.
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(n));
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

std::vector<uint8_t> StereoNoise(int nFrames, unsigned nSeed) {
    // Seeds nSeed and nSeed + 1, so the two channels carry different noise.
    return Pcm(Interleave(Noise(nFrames, 2000.0f, nSeed), Noise(nFrames, 2000.0f, nSeed + 1)));
}

int16_t SampleOf(const std::vector<uint8_t>& bytes, size_t i) {
    // i counts 16-bit samples, not frames; the low byte comes first.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
}

// Feeds the stream in pieces of the given sizes (cycled) and returns the bytes each call gives
// back, concatenated.
std::vector<uint8_t> RunInPieces(CNKFilters& filters, const std::vector<uint8_t>& stream,
                                 const std::vector<int>& pieces) {
    std::vector<uint8_t> out;
    size_t nDone = 0;
    for (size_t i = 0; nDone < stream.size(); ++i) {
        // The last piece is cut to what is left of the stream.
        const size_t nPiece = std::min<size_t>(pieces[i % pieces.size()], stream.size() - nDone);
        // Process writes in place, so each piece is copied to keep the stream intact for later
        // pieces.
        std::vector<uint8_t> block(stream.begin() + nDone, stream.begin() + nDone + nPiece);
        const int nWritten = filters.Process(block.data(), static_cast<int>(nPiece));
        EXPECT_GE(nWritten, 0);
        // Process never gives back more bytes than it was given.
        EXPECT_LE(nWritten, static_cast<int>(nPiece));
        out.insert(out.end(), block.begin(), block.begin() + nWritten);
        nDone += nPiece;
    }
    return out;
}

class CNKFiltersTest : public CDebugCaptureTest {};

TEST_F(CNKFiltersTest, BlocksPassUntouchedWhenNothingIsToBeDone) {
    struct Case {
        int nChannels;
        Switches switches;
    };
    // Stereo with both functions off, mono with both off, and mono with only the zoomcone on all
    // leave every block untouched.
    for (const Case& c : {Case{2, {0, 0}}, Case{1, {0, 0}}, Case{1, {1, 0}}}) {
        CNKFilters filters;
        Configure(filters, 11025, c.nChannels, c.switches);
        const std::vector<uint8_t> original = StereoNoise(1024, 1);
        for (int b = 0; b < 3; ++b) {
            std::vector<uint8_t> block = original;
            // An odd length too: nothing is held back when nothing is processed.
            const int nLength = b == 1 ? kBlockBytes - 3 : kBlockBytes;
            EXPECT_EQ(filters.Process(block.data(), nLength), nLength);
            EXPECT_EQ(block, original) << "no DC removal either";
        }
    }
}

TEST_F(CNKFiltersTest, FirstSetFormatSwitchesBothFunctionsOff) {
    CNKFilters filters;
    // SetFormat without SetMode or switch requests leaves both functions off, so the block passes
    // unchanged.
    filters.SetFormat(11025, 2, 16);
    const std::vector<uint8_t> original = StereoNoise(1024, 2);
    std::vector<uint8_t> block = original;
    EXPECT_EQ(filters.Process(block.data(), kBlockBytes), kBlockBytes);
    EXPECT_EQ(block, original);

    filters.SetFilter(Setting(FilterSetting::kHushline, 1));
    // SetFilter only records the request; Process applies it.
    EXPECT_EQ(filters.m_nHushline, 0) << "a request waits for the next block";
    EXPECT_EQ(filters.Process(block.data(), kBlockBytes), kBlockBytes);
    EXPECT_EQ(filters.m_nHushline, 1);
    EXPECT_NE(block, original);
}

TEST_F(CNKFiltersTest, ZoomconeAt11025GivesEveryBlockWithTheBeamOnBothChannels) {
    CNKFilters filters;
    Configure(filters, 11025, 2, {1, 0});
    const std::vector<uint8_t> stream = StereoNoise(20 * 1024, 3);
    for (int b = 0; b < 20; ++b) {
        std::vector<uint8_t> block(stream.begin() + b * kBlockBytes,
                                   stream.begin() + (b + 1) * kBlockBytes);
        ASSERT_EQ(filters.Process(block.data(), kBlockBytes), kBlockBytes) << "block " << b;
        for (size_t i = 0; i < 1024; ++i) {
            // The beam is written to both channels, so each frame's two samples are equal.
            ASSERT_EQ(SampleOf(block, 2 * i), SampleOf(block, 2 * i + 1));
        }
    }
    EXPECT_EQ(m_captured, "");
}

// A 4098-byte block leaves two bytes for the next call; a 4094-byte block completes them first.
// Whatever the cutting, the bytes given back form the same stream as whole 4096-byte blocks.
TEST_F(CNKFiltersTest, BlocksOfAnyLengthGiveTheSameStream) {
    struct Case {
        int nRate, nChannels;
        Switches switches;
        std::vector<int> pieces;
    };
    // Pieces cycle and include single bytes and odd lengths that split samples between calls.
    const std::vector<Case> cases = {
        {11025, 2, {1, 0}, {4098, 4094}},
        {11025, 2, {1, 1}, {1, 3, 4097, 1001, 2, 4096, 7, 510}},
        {22050, 1, {0, 1}, {4097, 3, 4095, 5, 1000}},
        {11025, 2, {0, 1}, {4098, 4094, 4099, 4093}},
        {44100, 2, {1, 1}, {4098, 4094, 3001, 5000}},
        {48000, 1, {0, 1}, {4098, 4094, 2999, 4100}},
    };
    const std::vector<uint8_t> stream = StereoNoise(24 * 1024, 4);
    for (const Case& c : cases) {
        CNKFilters whole;
        Configure(whole, c.nRate, c.nChannels, c.switches);
        const std::vector<uint8_t> expected = RunInPieces(whole, stream, {kBlockBytes});

        CNKFilters cut;
        Configure(cut, c.nRate, c.nChannels, c.switches);
        const std::vector<uint8_t> got = RunInPieces(cut, stream, c.pieces);
        // The tail may differ by what each run still holds back.
        ASSERT_GT(got.size(), stream.size() - 8192) << c.nRate;
        const size_t nCommon = std::min(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + nCommon, expected.begin()))
            << c.nRate << " Hz, " << c.nChannels << " channels";
    }
}

TEST_F(CNKFiltersTest, CarryOf4098Then4094) {
    CNKFilters filters;
    Configure(filters, 11025, 2, {1, 0});
    std::vector<uint8_t> block = StereoNoise(1025, 5);
    // 4098 bytes give 4096 processed bytes, and the two left over are carried.
    EXPECT_EQ(filters.Process(block.data(), 4098), 4096);
    EXPECT_EQ(filters.m_nInCarry, 2);
    // The carried 2 plus 4094 new bytes make 4096 to process, but only 4094 fit, so 2 output bytes
    // wait in m_bOutExtra.
    EXPECT_EQ(filters.Process(block.data(), 4094), 4094);
    EXPECT_EQ(filters.m_nInCarry, 0);
    EXPECT_EQ(filters.m_nOutExtra, 2);
    // A zero-length call neither delivers nor drops waiting bytes.
    EXPECT_EQ(filters.Process(block.data(), 0), 0);
    EXPECT_EQ(filters.m_nOutExtra, 2);

    // One byte comes back from the waiting output while the new byte starts a fresh carry.
    EXPECT_EQ(filters.Process(block.data(), 1), 1);
    EXPECT_EQ(filters.m_nInCarry, 1);
    EXPECT_EQ(filters.Process(block.data(), 0), 0) << "length 0 keeps the carry";
    EXPECT_EQ(filters.m_nInCarry, 1);
}

TEST_F(CNKFiltersTest, SamplesAreClippedSymmetricallyAndTruncated) {
    struct Case {
        float f;
        int16_t n;
    };
    // Conversion truncates toward zero and clips symmetrically to ±32767: -32768 gives -32767,
    // 32767.9 gives 32767, -1.5 gives -1 and NaN gives 0.
    for (const Case& c :
         {Case{-0.9f, 0}, Case{0.9f, 0}, Case{40000.0f, 32767}, Case{-40000.0f, -32767},
          Case{-32768.0f, -32767}, Case{32767.9f, 32767}, Case{-1.5f, -1}, Case{2.99f, 2},
          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(ToSample(c.f), c.n) << c.f;
    }
    // Little-endian 0x8001 is -32767 and 0x7FFF is 32767.
    const uint8_t bytes[] = {0x01, 0x80, 0xFF, 0x7F};
    EXPECT_EQ(SampleAt(bytes), -32767.0f);
    EXPECT_EQ(SampleAt(bytes + 2), 32767.0f);
}

TEST_F(CNKFiltersTest, OutOfRangeFormatsAreIgnored) {
    struct Case {
        int nRate, nChannels, nBits;
    };
    // Each case has one bad field (rate 3000 or 48001, 5 or 0 channels, 24 or 7 bits), and the
    // whole call is ignored, leaving the defaults of 22050 Hz, mono, 16 bits and a DC coefficient
    // of 0.993.
    for (const Case& c : {Case{3000, 2, 16}, Case{48001, 2, 16}, Case{11025, 5, 16},
                          Case{11025, 2, 24}, Case{11025, 0, 16}, Case{11025, 2, 7}}) {
        CNKFilters filters;
        filters.SetFormat(c.nRate, c.nChannels, c.nBits);
        EXPECT_EQ(filters.m_nRateRequested, 22050);
        EXPECT_EQ(filters.m_nChannelsRequested, 1);
        EXPECT_EQ(filters.m_nBitsRequested, 16);
        EXPECT_EQ(filters.m_fDcA, 0.993f);
        EXPECT_EQ(filters.m_nZoomconeRequested, 0) << "still the first configuration";
        EXPECT_EQ(filters.m_nHushlineRequested, 0);
    }
    CNKFilters filters;
    filters.SetFormat(11025, 2, 16);
    // The DC coefficients change at once, with m_fDcB equal to -m_fDcA, while the rate and channel
    // count wait for the next block.
    EXPECT_EQ(filters.m_fDcA, 0.985f);
    EXPECT_EQ(filters.m_fDcB, -0.985f);
    EXPECT_EQ(filters.m_nRate, 22050) << "the rate waits for the next block";
    std::vector<uint8_t> block = StereoNoise(1024, 6);
    filters.Process(block.data(), kBlockBytes);
    EXPECT_EQ(filters.m_nRate, 11025);
    EXPECT_EQ(filters.m_nChannels, 2);

    struct Coefficient {
        int nRate;
        float fA;
    };
    // The coefficient steps up with the rate: 0.98 at 8000, 0.985 at 11025, 0.99 at 16000, 0.993
    // at 22050 and 0.995 above 22050.
    for (const Coefficient& c :
         {Coefficient{8000, 0.98f}, Coefficient{11025, 0.985f}, Coefficient{16000, 0.99f},
          Coefficient{22050, 0.993f}, Coefficient{22051, 0.995f}, Coefficient{48000, 0.995f}}) {
        filters.SetFormat(c.nRate, 2, 16);
        EXPECT_EQ(filters.m_fDcA, c.fA) << c.nRate;
    }
}

// Every rate of the supported range, mono and stereo, every combination of the functions:
// blocks keep flowing, only the start-up is missing, DC is removed and a stereo beam is the same
// on both channels.
TEST_F(CNKFiltersTest, EveryRateChannelCountAndCombinationWorks) {
    constexpr int kBlocks = 30;
    for (const int nRate : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
        for (const int nChannels : {1, 2}) {
            for (const Switches switches : {Switches{1, 0}, Switches{0, 1}, Switches{1, 1}}) {
                // Mono without the noise reducer passes untouched, as an earlier test shows, so it
                // is skipped.
                if (nChannels == 1 && switches.nHushline == 0) {
                    continue;
                }
                CNKFilters filters;
                Configure(filters, nRate, nChannels, switches);
                std::vector<float> samples = Noise(kBlocks * 2048, 1500.0f, 7);
                for (float& f : samples) {
                    // A 3000 offset gives the DC filter something to remove.
                    f += 3000.0f;
                }
                const std::vector<uint8_t> stream = Pcm(samples);
                const std::vector<uint8_t> out = RunInPieces(filters, stream, {kBlockBytes});
                const std::string where =
                    std::to_string(nRate) + " Hz, " + std::to_string(nChannels) + " channels, Z" +
                    std::to_string(switches.nZoomcone) + " H" + std::to_string(switches.nHushline);
                // Apart from start-up, at most 256 bytes may be missing.
                ASSERT_GE(out.size(), stream.size() - 256) << where;
                double dSum = 0.0;
                const size_t nSamples = out.size() / 2;
                // The mean is taken over the second half only, after the DC filter has settled,
                // and must stay below 100.
                for (size_t i = nSamples / 2; i < nSamples; ++i) {
                    dSum += SampleOf(out, i);
                }
                EXPECT_LT(std::fabs(dSum / static_cast<double>(nSamples - nSamples / 2)), 100.0)
                    << where;
                if (nChannels == 2 && switches.nZoomcone) {
                    for (size_t i = 0; i + 1 < nSamples; i += 2) {
                        ASSERT_EQ(SampleOf(out, i), SampleOf(out, i + 1)) << where;
                    }
                }
            }
        }
    }
    EXPECT_EQ(m_captured, "");
}

TEST_F(CNKFiltersTest, ProcessAllocatesNothingOnceTheSettingsApply) {
    for (const int nRate : {11025, 22050, 44100, 48000}) {
        for (const Switches switches : {Switches{1, 0}, Switches{0, 1}, Switches{1, 1}}) {
            CNKFilters filters;
            Configure(filters, nRate, 2, switches);
            const std::vector<uint8_t> stream = StereoNoise(12 * 1024, 8);
            std::vector<uint8_t> block(kBlockBytes);
            // The first block applies the settings (and rebuilds what the rate needs).
            std::copy(stream.begin(), stream.begin() + kBlockBytes, block.begin());
            filters.Process(block.data(), kBlockBytes);
            // ThreadAllocationCount counts allocations on this thread; the eleven later blocks
            // must add none.
            const uint64_t nBefore = ThreadAllocationCount();
            for (int b = 1; b < 12; ++b) {
                std::copy(stream.begin() + b * kBlockBytes, stream.begin() + (b + 1) * kBlockBytes,
                          block.begin());
                filters.Process(block.data(), kBlockBytes);
            }
            EXPECT_EQ(ThreadAllocationCount() - nBefore, 0u)
                << nRate << " Hz, Z" << switches.nZoomcone << " H" << switches.nHushline;
        }
    }
}

// Seconds of digital silence let the cancellers' error level decay toward zero; the sound that
// follows must come back through the beam-former, not turn into numbers that are not numbers.
TEST_F(CNKFiltersTest, SoundAfterDigitalSilenceComesBack) {
    constexpr int kRate = 11025;
    const std::vector<float> noise = Noise(3 * kRate, 2000.0f, 12);
    const std::vector<float> side = Noise(3 * kRate, 500.0f, 13);
    std::vector<float> left(noise), right(noise);
    // The right channel is the left delayed by three samples plus independent side noise, giving
    // the beam-former something to cancel.
    for (size_t i = 3; i < right.size(); ++i) {
        right[i] = noise[i - 3] + side[i];
    }
    std::vector<float> samples = Interleave(left, right);
    const size_t nSoundEnd = samples.size();
    // 2 × 4 × kRate floats are four seconds of stereo silence, after which the same sound is
    // appended again.
    samples.resize(nSoundEnd + 2 * 4 * kRate, 0.0f);
    samples.insert(samples.end(), samples.begin(), samples.begin() + nSoundEnd);
    const std::vector<uint8_t> stream = Pcm(samples);

    for (const Switches switches : {Switches{1, 0}, Switches{1, 1}}) {
        CNKFilters filters;
        Configure(filters, kRate, 2, switches);
        const std::vector<uint8_t> out = RunInPieces(filters, stream, {kBlockBytes});
        // The last two seconds of the sound after the silence.
        double dPower = 0.0;
        const size_t nTo = out.size() / 2;
        // 2 × 2 × kRate samples are the last two seconds of stereo output.
        const size_t nFrom = nTo - 2 * 2 * kRate;
        for (size_t i = nFrom; i < nTo; ++i) {
            dPower += static_cast<double>(SampleOf(out, i)) * SampleOf(out, i);
        }
        EXPECT_GT(std::sqrt(dPower / static_cast<double>(nTo - nFrom)), 200.0)
            << "Z" << switches.nZoomcone << " H" << switches.nHushline;
    }
    // No diagnostic may mention "not a number".
    EXPECT_EQ(m_captured.find("not a number"), std::string::npos);
}

TEST_F(CNKFiltersTest, AMissingPartIsNeverUsed) {
    CNKFilters filters;
    Configure(filters, 11025, 2, {1, 1});
    // With m_pQMTR gone, Process reports it and passes the block unchanged instead of using it.
    delete filters.m_pQMTR;
    filters.m_pQMTR = nullptr;
    const std::vector<uint8_t> original = StereoNoise(1024, 9);
    std::vector<uint8_t> block = original;
    EXPECT_EQ(filters.Process(block.data(), kBlockBytes), kBlockBytes);
    EXPECT_EQ(block, original);
    EXPECT_EQ(m_captured, "CNKFilters - no m_pQMTR\r\n");
}

TEST_F(CNKFiltersTest, SamplesOtherThan16BitsAreReportedAndLeftAlone) {
    CNKFilters filters;
    Configure(filters, 11025, 2, {1, 0});
    // An 8-bit format is accepted by SetFormat, but Process reports it and returns the length,
    // here odd, untouched.
    filters.SetFormat(11025, 2, 8);
    const std::vector<uint8_t> original = StereoNoise(1024, 10);
    std::vector<uint8_t> block = original;
    EXPECT_EQ(filters.Process(block.data(), kBlockBytes - 1), kBlockBytes - 1);
    EXPECT_EQ(block, original);
    EXPECT_EQ(m_captured, "CNKFilters - sample size must be 16\r\n");
}

// Output bytes that find no room wait in a four-byte store; what would go beyond it is reported
// and dropped, never written past it.
TEST_F(CNKFiltersTest, OutputStoreNeverOverflows) {
    CNKFilters filters;
    Configure(filters, 11025, 1, {0, 1});
    std::vector<uint8_t> block = StereoNoise(1024, 11);
    filters.Process(block.data(), kBlockBytes);
    // Four bytes already waiting, three input bytes carried and held-back output of the noise
    // reducer: a one-byte block then has room for one byte but brings two samples.
    std::memcpy(filters.m_bOutExtra, "\x11\x22\x33\x44", 4);
    filters.m_nOutExtra = 4;
    filters.m_nInCarry = 3;
    filters.m_pHushlineLeft->m_Overflow.Push(1000.0f);
    filters.m_pHushlineLeft->m_Overflow.Push(-1000.0f);
    const float fDcA = filters.m_fDcA;
    block[0] = 0x55;
    EXPECT_EQ(filters.Process(block.data(), 1), 1);
    EXPECT_EQ(block[0], 0x11);
    EXPECT_EQ(filters.m_nOutExtra, 4);
    EXPECT_EQ(std::memcmp(filters.m_bOutExtra, "\x22\x33\x44\xE8", 4), 0);
    // The DC coefficient stays as it was through this call.
    EXPECT_EQ(filters.m_fDcA, fDcA);
    EXPECT_EQ(m_captured,
              "CNKFilters - m_bOutExtra overflow\r\nCNKFilters - m_bOutExtra overflow\r\n");
}

}  // namespace
