/*
 * Tests the analysis bank CSplit and the synthesis bank CRecom, joined by the band FIFOs of
 * BandFifos and driven through SplitThenRecombine as the filters drive them. The round-trip tests
 * compare the recombined output with the input delayed by 2M, using Measure. Other tests check
 * each bank alone: how the split sorts frequencies into bands (via BandPowers), how it counts hops
 * and blocks, how it stops on a full FIFO, and how recombine handles empty or dry bands. The last
 * tests cover sizes the banks refuse, reported through captured debug output, the prototype
 * window, and that neither bank allocates after Init.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filterbank/Prototype.h"
#include "tests/filterbank/BankHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/DebugCaptureTest.h"
#include "tests/support/TestSignals.h"

namespace {

// Takes a ratio of energies, not amplitudes, so a factor of 100 gives 20 dB.
double Decibels(double dRatio) {
    return 10.0 * std::log10(dRatio);
}

struct RoundTrip {
    double dGain;           // least-squares gain of the output against the delayed input
    double dResidualDb;     // residual energy below the signal, in dB
    double dLeadingEnergy;  // energy of the first N outputs (the zero block of the split's Init)
};

// Measures the output against the input delayed by 2M, over the settled part.
RoundTrip Measure(const std::vector<float>& in, const std::vector<float>& out, BankSizes sizes) {
    // For the narrow bank (M = 64) the output lags by 128 samples; for the wide bank (M = 128) by
    // 256.
    const int nDelay = 2 * sizes.nM;
    // Starts comparing at twice the delay (256 or 512 samples), so the start-up transient of both
    // banks is left out.
    const size_t nStart = static_cast<size_t>(2 * nDelay);
    double dCross = 0, dIn = 0;
    for (size_t t = nStart; t < out.size(); ++t) {
        dCross += static_cast<double>(out[t]) * in[t - nDelay];
        dIn += static_cast<double>(in[t - nDelay]) * in[t - nDelay];
    }
    // The least-squares gain is the cross energy over the energy of the delayed input, for the
    // output samples compared.
    const double dGain = dCross / dIn;
    double dResidual = 0;
    for (size_t t = nStart; t < out.size(); ++t) {
        const double e = out[t] - dGain * in[t - nDelay];
        dResidual += e * e;
    }
    double dLeading = 0;
    for (int t = 0; t < sizes.nN; ++t) {
        dLeading += static_cast<double>(out[t]) * out[t];
    }
    // The signal energy is that of the scaled delayed input (dIn times gain squared), set against
    // what remains. The leading sum covers only the first N outputs.
    return {dGain, Decibels(dIn * dGain * dGain / dResidual), dLeading};
}

struct FeedCase {
    std::string name;
    std::vector<int> pieces;  // lengths of the successive input pieces, in samples, cycled
    int nFifoSlots;           // size of every band FIFO
};

void PrintTo(const FeedCase& feed, std::ostream* pOut) {
    *pOut << feed.name;
}

// The parameters are a size set, the stride between a channel's samples (1 for mono, 2 for an
// interleaved stereo buffer), and a way of cutting the input.
class SplitRecomRoundTrip : public testing::TestWithParam<std::tuple<BankSizes, int, FeedCase>> {};

// The pair reproduces the input delayed by 2M samples at a gain of 0.984, with a residual more
// than 40 dB down, however the input is cut into pieces and whichever channel of an interleaved
// buffer is taken; and the output does not depend on the cutting at all.
TEST_P(SplitRecomRoundTrip, ReproducesTheDelayedInput) {
    const auto& [sizes, nStep, feed] = GetParam();
    constexpr int kSamples = 40000;
    const std::vector<float> signal = UniformNoise(kSamples, 20000.0f, 7);
    // Interleave: the signal sits in the last channel of each frame, the others hold garbage.
    std::vector<float> buffer(static_cast<size_t>(kSamples) * nStep, 12345.0f);
    // Only the last channel carries the signal, so the run below starts its pointer at nStep - 1
    // and steps by nStep.
    for (int t = 0; t < kSamples; ++t) {
        buffer[static_cast<size_t>(t) * nStep + nStep - 1] = signal[t];
    }

    // Each run builds its own FIFOs and banks, so the reference run shares no state with the run
    // under test.
    auto run = [&](const std::vector<int>& pieces, int nSlots) {
        BandFifos fifos(sizes.nK, nSlots);
        CSplit split;
        CRecom recom;
        split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
        recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
        // The gain stage is switched off, so the pair stays linear and a gain and residual can be
        // measured.
        recom.EnableGain(FALSE);
        return SplitThenRecombine(split, recom, fifos, buffer.data() + nStep - 1, kSamples, nStep,
                                  pieces);
    };
    // With 40000 samples the narrow bank (N = 8) gives 40000 outputs plus 8 from the zero block,
    // 40008 in all; the wide bank (N = 16) gives 40016.
    const std::vector<float> out = run(feed.pieces, feed.nFifoSlots);
    // Every hop completed so far: the last partial hop stays inside the split.
    ASSERT_EQ(out.size(), static_cast<size_t>(kSamples / sizes.nN * sizes.nN + sizes.nN));

    const RoundTrip result = Measure(signal, out, sizes);
    EXPECT_NEAR(result.dGain, 0.984, 0.003);
    EXPECT_GE(result.dResidualDb, 40.0);
    // The first N outputs come from the zero block that Init queues, so their energy must be
    // exactly zero, not merely small.
    EXPECT_EQ(result.dLeadingEnergy, 0.0);
    RecordProperty("gain", std::to_string(result.dGain));
    RecordProperty("residual_db", std::to_string(result.dResidualDb));

    // The reference takes the whole input in one piece, with FIFOs sized for every block (5001 for
    // N = 8). The two outputs must match bit for bit.
    const std::vector<float> reference = run({kSamples}, kSamples / sizes.nN + 1);
    EXPECT_EQ(out, reference) << "the output depends on how the input was cut";
}

// Gives 2 size sets × 2 strides × 4 ways of cutting = 16 cases. With three FIFO slots and
// 4096-sample pieces, the split fills the FIFOs and stops, so the harness must recombine before
// more input is taken.
INSTANTIATE_TEST_SUITE_P(
    BothSizeSets, SplitRecomRoundTrip,
    testing::Combine(testing::Values(kNarrowBank, kWideBank), testing::Values(1, 2),
                     testing::Values(FeedCase{"Whole", {40000}, 40000},
                                     FeedCase{"UnevenPieces", {1, 7, 13, 64, 3, 500, 29}, 600},
                                     FeedCase{"SampleBySample", {1}, 4},
                                     FeedCase{"SmallFifosStopTheSplit", {4096}, 3})),
    [](const auto& info) {
        // Builds names such as K16_Step2_UnevenPieces.
        const BankSizes sizes = std::get<0>(info.param);
        return "K" + std::to_string(sizes.nK) + "_Step" + std::to_string(std::get<1>(info.param)) +
               "_" + std::get<2>(info.param).name;
    });

// Which band carries slice m (m = 0 .. K-1, each fs / 2K wide, in rising frequency).
int BandOfSlice(int m, int nK) {
    // Even slices go to bands counting up from 0, odd slices to bands counting down from K-1. For
    // K = 16: slice 0 → band 0, slice 1 → 15, slice 2 → 1, slice 3 → 14, slice 15 → 8.
    return m % 2 == 0 ? m / 2 : nK - 1 - (m - 1) / 2;
}

// Mean square of every band while a signal runs through the split, after the start-up.
std::vector<double> BandPowers(BankSizes sizes, const std::vector<float>& signal) {
    const int nBlocks = static_cast<int>(signal.size()) / sizes.nN;
    // Room for one block per hop plus the zero block, so a single Split call can take the whole
    // signal.
    BandFifos fifos(sizes.nK, nBlocks + 1);
    CSplit split;
    split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
    float* pfIn = const_cast<float*>(signal.data());
    int nRemaining = static_cast<int>(signal.size());
    split.Split(&pfIn, &nRemaining, 1);
    // A nonzero remainder would mean a FIFO filled up and the powers would cover only part of the
    // signal.
    EXPECT_EQ(nRemaining, 0);
    // Skip the zero block and the blocks the prototype needs to fill up.
    const int nSkip = 1 + 2 * sizes.nM / sizes.nN;
    std::vector<double> powers(sizes.nK);
    for (int k = 0; k < sizes.nK; ++k) {
        int nCount = 0;
        for (int i = 0; !fifos[k].IsEmpty(); ++i) {
            const double v = fifos[k].Pop();
            if (i >= nSkip) {
                powers[k] += v * v;
                ++nCount;
            }
        }
        powers[k] /= nCount;
    }
    return powers;
}

TEST(CSplit, CosineAtASliceCentreReachesItsBandOnlyWithAmplitudeFour) {
    for (BankSizes sizes : {kNarrowBank, kWideBank}) {
        for (int m = 0; m < sizes.nK; ++m) {
            std::vector<float> signal(static_cast<size_t>(sizes.nN) * 400);
            // The centre of slice m; for K = 16, slice 0 sits at 1/64 cycle per sample.
            const double dFrequency = (m + 0.5) / (2.0 * sizes.nK);  // in cycles per sample
            for (size_t t = 0; t < signal.size(); ++t) {
                signal[t] = static_cast<float>(std::cos(2.0 * M_PI * dFrequency * t));
            }
            const std::vector<double> powers = BandPowers(sizes, signal);
            const int nBand = BandOfSlice(m, sizes.nK);
            SCOPED_TRACE("K " + std::to_string(sizes.nK) + ", slice " + std::to_string(m));
            // Amplitude 4: mean square 8 (8.000 to 8.001 measured at every slice).
            EXPECT_NEAR(powers[nBand], 8.0, 0.02);
            for (int k = 0; k < sizes.nK; ++k) {
                if (k != nBand) {
                    // Every other band must be at least 40 dB below the band that carries the
                    // slice.
                    EXPECT_GE(Decibels(powers[nBand] / powers[k]), 40.0) << "band " << k;
                }
            }
        }
    }
}

// A constant is slice 0, which goes to band 0.
TEST(CSplit, ConstantInputReachesBandZeroOnly) {
    for (BankSizes sizes : {kNarrowBank, kWideBank}) {
        const std::vector<double> powers =
            BandPowers(sizes, std::vector<float>(static_cast<size_t>(sizes.nN) * 300, 1000.0f));
        for (int k = 1; k < sizes.nK; ++k) {
            // The tiny term keeps the ratio finite when a band's power is exactly zero.
            EXPECT_GE(Decibels(powers[0] / (powers[k] + 1e-30)), 40.0)
                << "K " << sizes.nK << ", band " << k;
        }
    }
}

TEST(CSplit, InitQueuesOneZeroBlockAndHopsComputeOneBlockEach) {
    const BankSizes sizes = kNarrowBank;
    BandFifos fifos(sizes.nK, 16);
    CSplit split;
    split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
    // Init queues the zero block as block 0, so the phase already stands at 1 and no hop is under
    // way.
    EXPECT_EQ(split.m_nPhase, 1);
    EXPECT_EQ(split.m_nCountdown, 0);
    for (int k = 0; k < sizes.nK; ++k) {
        ASSERT_EQ(fifos[k].Count(), 1);
        EXPECT_EQ(fifos[k].Pop(), 0.0f);
    }

    // One hop of the right channel of a stereo buffer: exactly one block, all input taken.
    std::vector<float> stereo(2 * sizes.nN, 1.0f);
    // The right channel starts at offset 1 with stride 2, so 2N floats hold exactly one hop of N
    // samples.
    float* pfIn = stereo.data() + 1;
    int nRemaining = 2 * sizes.nN;
    EXPECT_EQ(split.Split(&pfIn, &nRemaining, 2), TRUE);
    EXPECT_EQ(nRemaining, 0);
    // The pointer moves past every float consumed, the left channel's included.
    EXPECT_EQ(pfIn, stereo.data() + 1 + 2 * sizes.nN);
    EXPECT_EQ(fifos[0].Count(), 1);
    EXPECT_EQ(split.m_nPhase, 2);

    // Fewer samples than a hop: no block, and the hop stays open for the next call.
    pfIn = stereo.data();
    // With one sample short of a hop, the split keeps its partial hop: the countdown of 1 is the
    // sample still missing.
    nRemaining = sizes.nN - 1;
    EXPECT_EQ(split.Split(&pfIn, &nRemaining, 1), TRUE);
    EXPECT_EQ(fifos[0].Count(), 1);
    EXPECT_EQ(split.m_nCountdown, 1);
    nRemaining = 1;
    // That last sample completes the hop and queues the second block.
    split.Split(&pfIn, &nRemaining, 1);
    EXPECT_EQ(fifos[0].Count(), 2);
    EXPECT_EQ(split.m_nCountdown, 0);
}

TEST(CSplit, FullBandZeroFifoTakesNoInput) {
    const BankSizes sizes = kNarrowBank;
    BandFifos fifos(sizes.nK, 0);  // four slots: the zero block and three more
    CSplit split;
    split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
    std::vector<float> input(100 * sizes.nN, 1.0f);
    float* pfIn = input.data();
    int nRemaining = static_cast<int>(input.size());
    EXPECT_EQ(split.Split(&pfIn, &nRemaining, 1), TRUE);
    EXPECT_TRUE(fifos[0].IsFull());
    // The zero block takes one of the four slots, so only three blocks (3N samples) fit before
    // band 0 is full.
    EXPECT_EQ(nRemaining, static_cast<int>(input.size()) - 3 * sizes.nN);

    const int nBefore = nRemaining;
    // A full FIFO is not an error: Split returns TRUE and takes nothing, and the caller must
    // recombine to make room.
    EXPECT_EQ(split.Split(&pfIn, &nRemaining, 1), TRUE);
    EXPECT_EQ(nRemaining, nBefore);
}

using DiagnosticCapture = CDebugCaptureTest;

TEST_F(DiagnosticCapture, SizesTheBanksCannotBeBuiltWithAreReportedAndLeaveThemInert) {
    struct Case {
        int nK, nN, nM;
    };
    // Each of these size sets is refused, including the three with a zero.
    for (const Case& c :
         {Case{0, 8, 64}, Case{16, 0, 64}, Case{16, 8, 0}, Case{12, 6, 48}, Case{16, 8, 40}}) {
        SCOPED_TRACE(std::to_string(c.nK) + "/" + std::to_string(c.nN) + "/" +
                     std::to_string(c.nM));
        // Sixteen FIFOs serve both banks. A refused split queues nothing, not even its zero block,
        // so band 0 stays empty.
        BandFifos fifos(16, 8);
        CSplit split;
        m_captured.clear();
        split.Init(c.nK, c.nN, c.nM, fifos.Get(), TRUE);
        EXPECT_EQ(m_captured, "CSplit - invalid m_K, m_N, or m_M\r\n");
        std::vector<float> input(64, 1.0f);
        float* pfIn = input.data();
        int nRemaining = 64;
        EXPECT_EQ(split.Split(&pfIn, &nRemaining, 1), FALSE);
        EXPECT_EQ(nRemaining, 64);
        EXPECT_EQ(split.ProcessBlock(), 1);
        EXPECT_TRUE(fifos[0].IsEmpty());

        CRecom recom;
        m_captured.clear();
        recom.Init(c.nK, c.nN, c.nM, fifos.Get());
        EXPECT_EQ(m_captured, "CRecom - invalid m_K, m_N, or m_M\r\n");
        // Even with a value waiting in band 0, a refused recombine writes no output.
        fifos[0].Push(1.0f);
        float out[64];
        int nOut = -1;
        recom.Recombine(out, &nOut);
        EXPECT_EQ(nOut, 0);
    }
}

TEST_F(DiagnosticCapture, RecombineWithoutFifosReportsAndWritesNothing) {
    CRecom recom;
    // Init succeeds with valid sizes; the missing FIFO array is reported only when Recombine runs.
    recom.Init(16, 8, 64, nullptr);
    float out[8];
    int nOut = -1;
    recom.Recombine(out, &nOut);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(m_captured, "CRecom - no m_pRecomBuffers\r\n");
}

TEST(CRecom, EmptyBandZeroWritesNothingAndKeepsState) {
    const BankSizes sizes = kNarrowBank;
    BandFifos fifos(sizes.nK, 8);
    CRecom recom;
    recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
    for (int k = 0; k < sizes.nK; ++k) {
        fifos[k].Push(100.0f * (k + 1));
    }
    std::vector<float> out(64);
    int nOut = 0;
    // One value per band is one block: N outputs, and the phase goes to 1.
    recom.Recombine(out.data(), &nOut);
    ASSERT_EQ(nOut, sizes.nN);
    const std::vector<float> line(recom.m_pOverlap->m_pfData, recom.m_pOverlap->m_pfEnd);
    const float* pfCursor = recom.m_pOverlap->m_pfCursor;

    // Band 0 is now empty. The call writes nothing and leaves the phase, the overlap line and its
    // cursor exactly as they were.
    recom.Recombine(out.data(), &nOut);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(recom.m_nPhase, 1);
    EXPECT_EQ(recom.m_pOverlap->m_pfCursor, pfCursor);
    EXPECT_EQ(std::vector<float>(recom.m_pOverlap->m_pfData, recom.m_pOverlap->m_pfEnd), line);
}

TEST(CRecom, ADryBandReusesTheValueOfTheBandBeforeIt) {
    const BankSizes sizes = kNarrowBank;
    BandFifos dry(sizes.nK, 8), full(sizes.nK, 8);
    CRecom withDryBand, withCopiedValue;
    withDryBand.Init(sizes.nK, sizes.nN, sizes.nM, dry.Get());
    withCopiedValue.Init(sizes.nK, sizes.nN, sizes.nM, full.Get());
    for (int k = 0; k < sizes.nK; ++k) {
        const float v = 10.0f * (k + 1);
        if (k != 5) {
            dry[k].Push(v);
        }
        // Band 5 gets the value of band 4 (10 × 5 = 50), which is what the dry bank should reuse.
        full[k].Push(k == 5 ? 10.0f * 5 : v);
    }
    std::vector<float> outDry(8), outFull(8);
    int nDry = 0, nFull = 0;
    withDryBand.Recombine(outDry.data(), &nDry);
    withCopiedValue.Recombine(outFull.data(), &nFull);
    EXPECT_EQ(nDry, sizes.nN);
    EXPECT_EQ(outDry, outFull);
}

TEST(PrototypeWindow, HannWithoutItsZeroEndPoints) {
    struct Case {
        int nLength;
        float fFirst[3];
    };
    for (const Case& c : {Case{129, {0.00058389f, 0.00233418f, 0.00524680f}},
                          Case{257, {0.00014827f, 0.00059297f, 0.00133386f}}}) {
        double dSum = 0;
        for (int n = 0; n < c.nLength; ++n) {
            dSum += PrototypeWindow(n, c.nLength);
            EXPECT_EQ(PrototypeWindow(n, c.nLength), PrototypeWindow(c.nLength - 1 - n, c.nLength));
        }
        for (int n = 0; n < 3; ++n) {
            EXPECT_NEAR(PrototypeWindow(n, c.nLength), c.fFirst[n], 5e-9);
        }
        EXPECT_EQ(PrototypeWindow(c.nLength / 2, c.nLength), 1.0f);
        // The values sum to half of one more than the length: 65 for 129 and 129 for 257.
        EXPECT_NEAR(dSum, (c.nLength + 1) / 2.0, 1e-5);
    }
}

TEST(FilterBanks, SplitAndRecombineAllocateNothingAfterInit) {
    for (BankSizes sizes : {kNarrowBank, kWideBank}) {
        // Each round feeds 1024 samples, that is 1024 / N blocks (128 for the narrow bank, 64 for
        // the wide one), so the FIFOs have room for a whole round.
        BandFifos fifos(sizes.nK, 1024 / sizes.nN);
        CSplit split;
        CRecom recom;
        split.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get(), FALSE);
        recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
        recom.EnableGain(TRUE);
        const std::vector<float> input = UniformNoise(1024, 20000.0f, 5);
        std::vector<float> out(static_cast<size_t>(sizes.nN) * fifos[0].Capacity());

        const uint64_t nBefore = ThreadAllocationCount();
        for (int nBlock = 0; nBlock < 20; ++nBlock) {
            float* pfIn = const_cast<float*>(input.data());
            int nRemaining = static_cast<int>(input.size());
            split.Split(&pfIn, &nRemaining, 1);
            int nOut = 0;
            recom.Recombine(out.data(), &nOut);
            // Switching the gain stage off and on between rounds must not allocate either.
            recom.EnableGain(nBlock % 2 == 0 ? FALSE : TRUE);
        }
        // The count is per thread, so allocations made by other threads do not affect the test.
        EXPECT_EQ(ThreadAllocationCount(), nBefore) << "K " << sizes.nK;
    }
}

}  // namespace
