#include "filters/CMultibandQMTR.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/filterbank/BankHarness.h"
#include "tests/support/DebugCaptureTest.h"
#include "tests/support/TestSignals.h"

namespace {

constexpr int kFrames = 1024;

class CMultibandQMTRTest : public CDebugCaptureTest {};

// Beam-forms interleaved stereo in blocks of 1024 frames, each with room for 1024 samples, and
// returns everything delivered.
std::vector<float> RunBlocks(CMultibandQMTR& qmtr, std::vector<float> in) {
    std::vector<float> beam;
    std::vector<float> out(kFrames);
    for (size_t i = 0; i + 2 * kFrames <= in.size(); i += 2 * kFrames) {
        const int c = qmtr.Process(in.data() + i, 2 * kFrames, out.data(), kFrames);
        EXPECT_LE(c, kFrames);
        beam.insert(beam.end(), out.begin(), out.begin() + c);
    }
    return beam;
}

TEST_F(CMultibandQMTRTest, BeforeInitReturnsZeroAndWritesNothing) {
    CMultibandQMTR qmtr;
    std::vector<float> in(2 * kFrames, 1.0f);
    std::vector<float> out(kFrames, -5.0f);
    EXPECT_EQ(qmtr.Process(in.data(), 2 * kFrames, out.data(), kFrames), 0);
    for (float v : out) {
        ASSERT_EQ(v, -5.0f);
    }
}

// The analysis banks' initial zero block adds one hop and the first-block drop removes it, so a
// block of 1024 frames gives exactly 1024 samples from the first call on.
TEST_F(CMultibandQMTRTest, EveryBlockOf1024FramesGives1024Samples) {
    for (int nRate : {8000, 11025, 16000, 22050}) {
        CMultibandQMTR qmtr;
        qmtr.Init(nRate);
        const std::vector<float> left = Noise(20 * kFrames, 2000.0f, 1);
        const std::vector<float> right = Noise(20 * kFrames, 2000.0f, 2);
        std::vector<float> in = Interleave(left, right);
        std::vector<float> out(kFrames);
        for (int b = 0; b < 20; ++b) {
            ASSERT_EQ(qmtr.Process(in.data() + 2 * b * kFrames, 2 * kFrames, out.data(), kFrames),
                      kFrames)
                << nRate << " Hz, block " << b;
        }
    }
    EXPECT_EQ(m_captured, "");
}

TEST_F(CMultibandQMTRTest, SizesAndDecimationFollowTheRate) {
    struct Case {
        int nRate, nK, nN, nM, bDecimating, nFactor;
    };
    for (const Case& c :
         {Case{8000, 16, 8, 64, 0, 0}, Case{12000, 16, 8, 64, 0, 0}, Case{16000, 32, 16, 128, 0, 0},
          Case{24000, 32, 16, 128, 0, 0}, Case{32000, 32, 16, 128, 1, 2},
          Case{44100, 32, 16, 128, 1, 3}, Case{48000, 32, 16, 128, 1, 3}}) {
        CMultibandQMTR qmtr;
        qmtr.Init(c.nRate);
        EXPECT_EQ(qmtr.m_K, c.nK) << c.nRate;
        EXPECT_EQ(qmtr.m_N, c.nN) << c.nRate;
        EXPECT_EQ(qmtr.m_M, c.nM) << c.nRate;
        EXPECT_EQ(qmtr.m_bDecimating, c.bDecimating) << c.nRate;
        if (c.bDecimating) {
            EXPECT_EQ(qmtr.m_DecLeft.m_nFactor, c.nFactor) << c.nRate;
            EXPECT_EQ(qmtr.m_DecRight.m_nOffset, 1);
            EXPECT_EQ(qmtr.m_Interp.m_nStride, 1);
        }
    }
}

// With equal microphones the reference is zero in every band, the cancellers never adapt and
// the output is the channel through the two banks alone, bit for bit.
TEST_F(CMultibandQMTRTest, EqualMicrophonesGiveTheChannelThroughTheBanks) {
    for (const BOOL bNoiseReduction : {FALSE, TRUE}) {
        for (const int nRate : {11025, 22050}) {
            const BankSizes sizes = nRate > 12000 ? kWideBank : kNarrowBank;
            const int nBlocks = 12;
            const std::vector<float> mono = Noise(nBlocks * kFrames, 3000.0f, 7);

            CMultibandQMTR qmtr;
            qmtr.SetNoiseReduction(bNoiseReduction);
            qmtr.Init(nRate);
            const std::vector<float> beam = RunBlocks(qmtr, Interleave(mono, mono));

            BandFifos fifos(sizes.nK, CMultibandQMTR::kBandQueueSize);
            CSplit split;
            CRecom recom;
            split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
            recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
            recom.ResetGainTracker(nRate);
            recom.EnableGain(bNoiseReduction);
            std::vector<float> banks = SplitThenRecombine(split, recom, fifos, mono.data(),
                                                          nBlocks * kFrames, 1, {kFrames});
            banks.erase(banks.begin(), banks.begin() + sizes.nN);

            ASSERT_EQ(beam.size(), banks.size());
            for (size_t i = 0; i < beam.size(); ++i) {
                ASSERT_EQ(beam[i], banks[i]) << "sample " << i << " at " << nRate << " Hz";
            }
            for (int i = 0; i < qmtr.m_K; ++i) {
                EXPECT_FALSE(qmtr.m_ppAdapt[i]->m_bAdapt);
            }
        }
    }
}

// Output that does not fit is held and delivered first on the next call; a backlog of 16 or
// more at the start of a call is reported.
TEST_F(CMultibandQMTRTest, OutputBeyondTheRoomIsDeliveredFirstNextTime) {
    const std::vector<float> left = Noise(4 * kFrames, 2000.0f, 3);
    const std::vector<float> right = Noise(4 * kFrames, 2000.0f, 4);
    const std::vector<float> source = Interleave(left, right);

    CMultibandQMTR whole;
    whole.Init(11025);
    std::vector<float> in = source;
    std::vector<float> expected(4 * kFrames);
    for (int b = 0; b < 4; ++b) {
        ASSERT_EQ(whole.Process(in.data() + 2 * b * kFrames, 2 * kFrames,
                                expected.data() + b * kFrames, kFrames),
                  kFrames);
    }

    CMultibandQMTR narrow;
    narrow.Init(11025);
    in = source;
    std::vector<float> got;
    std::vector<float> out(2 * kFrames);
    const int nRooms[] = {1000, 1000, 1000, 1096};
    for (int b = 0; b < 4; ++b) {
        const int c =
            narrow.Process(in.data() + 2 * b * kFrames, 2 * kFrames, out.data(), nRooms[b]);
        ASSERT_EQ(c, nRooms[b]) << "block " << b;
        got.insert(got.end(), out.begin(), out.begin() + c);
    }
    EXPECT_EQ(narrow.m_Overflow.Count(), 0);
    EXPECT_EQ(got, expected);
    EXPECT_NE(m_captured.find("CMultibandQMTR - overflow buffer is growing\r\n"),
              std::string::npos);
}

TEST_F(CMultibandQMTRTest, SameBufferForInputAndOutputIsReported) {
    CMultibandQMTR qmtr;
    qmtr.Init(11025);
    std::vector<float> data(2 * kFrames, 0.0f);
    qmtr.Process(data.data(), 2 * kFrames, data.data(), kFrames);
    EXPECT_EQ(m_captured, "CMultibandQMTR - input & output are same buffer\r\n");
}

// Above 24000 Hz the chain runs on the decimated channels and the beam is brought back to the
// input rate: a tone from straight ahead comes out at its own frequency and level.
TEST_F(CMultibandQMTRTest, DecimatingRatesKeepAToneFromTheFront) {
    for (const int nRate : {32000, 44100, 48000}) {
        const int nBlocks = 30;
        const std::vector<float> tone = Tone(nBlocks * kFrames, 1000.0, nRate, 4000.0f);
        CMultibandQMTR qmtr;
        qmtr.SetNoiseReduction(FALSE);
        qmtr.Init(nRate);
        const std::vector<float> beam = RunBlocks(qmtr, Interleave(tone, tone));
        // Only the start-up of the banks and decimators is missing from the output.
        EXPECT_GE(beam.size(), static_cast<size_t>(nBlocks * kFrames - 3 * 16 - 48)) << nRate;
        // Over the second half the output is the tone: its projection on the tone's sine and
        // cosine holds nearly all of its power.
        double dSin = 0.0, dCos = 0.0, dPower = 0.0;
        const size_t nFrom = beam.size() / 2;
        for (size_t i = nFrom; i < beam.size(); ++i) {
            const double a = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / nRate;
            dSin += beam[i] * std::sin(a);
            dCos += beam[i] * std::cos(a);
            dPower += static_cast<double>(beam[i]) * beam[i];
        }
        const double dCount = static_cast<double>(beam.size() - nFrom);
        const double dAmplitude = 2.0 * std::hypot(dSin, dCos) / dCount;
        EXPECT_NEAR(dAmplitude, 4000.0 * 0.984, 4000.0 * 0.02) << nRate;
        const double dTonePower = dAmplitude * dAmplitude / 2.0;
        EXPECT_GT(10.0 * std::log10(dTonePower / (dPower / dCount - dTonePower)), 30.0) << nRate;
    }
    EXPECT_EQ(m_captured, "");
}

}  // namespace
