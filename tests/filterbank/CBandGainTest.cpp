#include "filterbank/CBandGain.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/filterbank/BankHarness.h"

namespace {

TEST(CBandGain, ConstantInputFallsToTheFloorAtStep33AndTheWindowDoublesOnTime) {
    CBandGain gain;
    gain.Allocate(1);
    for (int nStep = 1; nStep <= 3000; ++nStep) {
        gain.Apply(0, 1000.0f);
        SCOPED_TRACE(nStep);
        if (nStep < 33) {
            ASSERT_GT(gain.m_pfGain[0], CBandGain::kGainFloor);
        } else {
            ASSERT_EQ(gain.m_pfGain[0], CBandGain::kGainFloor);
        }
        const int nExpectedWindow = nStep < 126   ? 125
                                    : nStep < 377 ? 250
                                    : nStep < 878 ? 500
                                                  : 1000;
        ASSERT_EQ(gain.m_nTrackWindow, nExpectedWindow);
    }
}

// Stationary noise of a steady level (random signs, fixed magnitude, so the smoothed level sits
// on the noise level), then a burst 20 dB louder, then the noise again, on one band.
TEST(CBandGain, ABurstOpensTheGainWhileTheNoiseFloorHolds) {
    constexpr int kNoiseSteps = 3000;
    constexpr int kBurstSteps = 40;
    constexpr float kNoiseLevel = 100.0f;
    constexpr float kBurstLevel = 10.0f * kNoiseLevel;  // +20 dB
    std::mt19937 generator(3);
    std::bernoulli_distribution positive(0.5);
    auto sample = [&](float fLevel) { return positive(generator) ? fLevel : -fLevel; };

    CBandGain gain;
    gain.Allocate(1);
    for (int nStep = 0; nStep < kNoiseSteps; ++nStep) {
        gain.Apply(0, sample(kNoiseLevel));
        if (nStep >= 100) {
            ASSERT_EQ(gain.m_pfGain[0], CBandGain::kGainFloor) << "noise alone, step " << nStep;
        }
    }
    const float fNoiseBefore = gain.m_pfNoise[0];

    std::vector<float> burstGains;
    for (int nStep = 0; nStep < kBurstSteps; ++nStep) {
        gain.Apply(0, sample(kBurstLevel));
        burstGains.push_back(gain.m_pfGain[0]);
    }
    EXPECT_GT(burstGains[3], 0.5f) << "above 0.5 within 4 steps";
    EXPECT_GT(burstGains.back(), 0.85f) << "about 0.9 within a few tens of steps";
    EXPECT_LT(gain.m_pfNoise[0], 1.01f * fNoiseBefore) << "the floor does not follow the burst";

    // The level decays back to twice the floor in about 43 steps, then the smoothed gain needs
    // about 40 more: 82 to 90 steps for bursts of 20 to 100 steps.
    int nStepsToFloor = -1;
    for (int nStep = 1; nStep <= 300 && nStepsToFloor < 0; ++nStep) {
        gain.Apply(0, sample(kNoiseLevel));
        if (gain.m_pfGain[0] == CBandGain::kGainFloor) {
            nStepsToFloor = nStep;
        }
    }
    EXPECT_GT(nStepsToFloor, 60);
    EXPECT_LE(nStepsToFloor, 100);
}

TEST(CRecom, SwitchingTheGainOffAndOnKeepsItsState) {
    const BankSizes sizes = kNarrowBank;
    BandFifos fifos(sizes.nK, 8);
    CRecom recom;
    recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
    recom.ResetGainTracker(11025);
    recom.EnableGain(TRUE);
    std::vector<float> out(64);
    int nOut = 0;
    for (int nStep = 0; nStep < 50; ++nStep) {
        for (int k = 0; k < sizes.nK; ++k) {
            fifos[k].Push(500.0f);
        }
        recom.Recombine(out.data(), &nOut);
    }
    const std::vector<float> gains(recom.m_Gain.m_pfGain, recom.m_Gain.m_pfGain + sizes.nK);
    const std::vector<float> levels(recom.m_Gain.m_pfLevel, recom.m_Gain.m_pfLevel + sizes.nK);
    EXPECT_EQ(recom.m_Gain.m_nTrackCount, 50);

    recom.EnableGain(FALSE);
    recom.EnableGain(TRUE);
    EXPECT_EQ(std::vector<float>(recom.m_Gain.m_pfGain, recom.m_Gain.m_pfGain + sizes.nK), gains);
    EXPECT_EQ(std::vector<float>(recom.m_Gain.m_pfLevel, recom.m_Gain.m_pfLevel + sizes.nK),
              levels);
    EXPECT_EQ(recom.m_Gain.m_nTrackCount, 50);

    // A new Init drops the state; the next switch-on starts afresh.
    recom.Init(sizes.nK, sizes.nN, sizes.nM, fifos.Get());
    EXPECT_EQ(recom.m_bGain, FALSE);
    recom.EnableGain(TRUE);
    EXPECT_EQ(recom.m_Gain.m_pfGain[0], 1.0f);
    EXPECT_EQ(recom.m_Gain.m_nTrackCount, 0);
}

// The analysis bank's optional gain stage runs on each band value before it is queued, band 0
// first in every block: the same values as running the stage on the plain bank's output.
TEST(CSplit, GainStageScalesEachBandValueBeforeItIsQueued) {
    const BankSizes sizes = kWideBank;
    constexpr int kBlocks = 400;
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> dist(-3000.0f, 3000.0f);
    std::vector<float> input(static_cast<size_t>(kBlocks) * sizes.nN);
    for (float& v : input) {
        v = dist(generator);
    }

    BandFifos plainFifos(sizes.nK, kBlocks + 1), gainFifos(sizes.nK, kBlocks + 1);
    CSplit plain, withGain;
    plain.Init(sizes.nK, sizes.nN, sizes.nM, plainFifos.Get(), FALSE);
    withGain.Init(sizes.nK, sizes.nN, sizes.nM, gainFifos.Get(), TRUE);
    for (CSplit* pSplit : {&plain, &withGain}) {
        float* pfIn = input.data();
        int nRemaining = static_cast<int>(input.size());
        pSplit->Split(&pfIn, &nRemaining, 1);
    }

    CBandGain expected;
    expected.Allocate(sizes.nK);
    for (int nBlock = 0; nBlock <= kBlocks; ++nBlock) {
        for (int k = 0; k < sizes.nK; ++k) {
            const float fWant = expected.Apply(k, plainFifos[k].Pop());
            ASSERT_EQ(gainFifos[k].Pop(), fWant) << "block " << nBlock << ", band " << k;
        }
    }
}

}  // namespace
