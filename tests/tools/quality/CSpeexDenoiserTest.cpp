// The SpeexDSP peer: 10 ms frames at the rates the filters take, refusal of the others, and
// steady noise lowered once the suppressor has learnt it.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tools/quality/CSpeexDenoiser.h"

namespace {

TEST(CSpeexDenoiser, TakesTenMillisecondFramesAndRefusesRatesOutsideTheFilters) {
    const struct {
        int nRate;
        bool bTaken;
        int nFrame;
    } cases[] = {{11025, true, 110},
                 {8000, true, 80},
                 {48000, true, 480},
                 {3999, false, 0},
                 {48001, false, 0}};
    for (const auto& c : cases) {
        CSpeexDenoiser denoiser;
        EXPECT_EQ(denoiser.Init(c.nRate), c.bTaken) << c.nRate;
        EXPECT_EQ(denoiser.FrameSamples(), c.nFrame) << c.nRate;
    }
}

double Power(const std::vector<int16_t>& x, size_t nBegin, size_t nEnd) {
    double dSum = 0.0;
    for (size_t i = nBegin; i < nEnd; ++i) {
        dSum += static_cast<double>(x[i]) * x[i];
    }
    return dSum / static_cast<double>(nEnd - nBegin);
}

// White noise alone for four seconds: over the last second the suppressor has it well down.
TEST(CSpeexDenoiser, LowersSteadyNoise) {
    constexpr int kRate = 11025;
    CSpeexDenoiser denoiser;
    ASSERT_TRUE(denoiser.Init(kRate));
    const size_t nFrame = static_cast<size_t>(denoiser.FrameSamples());
    const size_t nFrames = 4 * kRate / nFrame;
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 1000.0);
    std::vector<int16_t> in(nFrames * nFrame);
    for (int16_t& n : in) {
        n = static_cast<int16_t>(std::lround(noise(random)));
    }
    std::vector<int16_t> out(in);
    for (size_t f = 0; f < nFrames; ++f) {
        denoiser.Process(out.data() + f * nFrame);
    }
    const size_t nLastSecond = out.size() - kRate;
    const double dAttenuationDb =
        10.0 * std::log10(Power(in, nLastSecond, in.size()) / Power(out, nLastSecond, out.size()));
    EXPECT_GT(dAttenuationDb, 6.0);
}

}  // namespace
