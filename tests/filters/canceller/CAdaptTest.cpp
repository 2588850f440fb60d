#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CAdapt.h"
#include "filters/common/CCpuFeatures.h"
#include "filters/common/CFloatQueue.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/DebugCaptureTest.h"
#include "tests/support/TestSignals.h"

namespace {

// The beam-former's band queues: Init(513, 0), so each holds 517 values.
constexpr int kQueueSize = 513;
constexpr int kQueueHolds = kQueueSize + 4;
// The beam-former creates every canceller with this length; Init replaces it.
constexpr int kInitialLength = 200;
// Pairs seen before the filter runs; all but the last pass the beam unchanged.
constexpr int kPrimingPairs = 205;
// The step size over the filter length.
constexpr double kStepScale = 0.0225;

constexpr char kInitTwice[] = "CAdapt - shouldn't init twice\r\n";
constexpr char kRefEof[] = "CAdapt - EOF on ref before beam\r\n";
constexpr char kNotANumber[] = "CAdapt - m_err1 not a number\r\n";

// The signal through a short FIR, as the sound from the side reaches the beam.
std::vector<float> Filtered(const std::vector<float>& x, const std::vector<float>& taps) {
    std::vector<float> y(x.size(), 0.0f);
    for (size_t t = 0; t < x.size(); ++t) {
        for (size_t k = 0; k < taps.size() && k <= t; ++k) {
            y[t] += taps[k] * x[t - k];
        }
    }
    return y;
}

std::vector<float> Zeros(int nSamples) {
    return std::vector<float>(nSamples, 0.0f);
}

// One band of the beam-former: its three queues and its canceller, on the chosen path.
class CBandRig {
public:
    CBandRig(int nBand, int nBands, BOOL bUseSSE) : m_Adapt(kInitialLength) {
        m_Beam.Init(kQueueSize, 0);
        m_Ref.Init(kQueueSize, 0);
        m_Out.Init(kQueueSize, 0);
        m_Adapt.m_bUseSSE = bUseSSE;
        m_Adapt.Init(&m_Beam, &m_Ref, &m_Out, nBand, nBands);
    }

    // Pushes the pairs in blocks of the given sizes (cycled), runs Process after each block and
    // collects every output.
    std::vector<float> Run(const std::vector<float>& beam, const std::vector<float>& ref,
                           const std::vector<int>& blocks = {kQueueHolds}) {
        std::vector<float> out;
        size_t nBlock = 0;
        for (size_t t = 0; t < beam.size();) {
            const size_t nEnd = std::min(beam.size(), t + blocks[nBlock++ % blocks.size()]);
            for (; t < nEnd; ++t) {
                m_Beam.Push(beam[t]);
                m_Ref.Push(ref[t]);
            }
            ProcessInto(out);
        }
        return out;
    }

    // One Process call; its outputs are appended to out.
    void ProcessInto(std::vector<float>& out) {
        const uint64_t nBefore = ThreadAllocationCount();
        m_Adapt.Process();
        m_nProcessAllocations += ThreadAllocationCount() - nBefore;
        while (!m_Out.IsEmpty()) {
            out.push_back(m_Out.Pop());
        }
    }

    std::vector<float> Coefficients() const {
        return std::vector<float>(m_Adapt.m_Coef.m_pfData,
                                  m_Adapt.m_Coef.m_pfData + m_Adapt.m_Coef.m_nSize);
    }

    CFloatQueue m_Beam;
    CFloatQueue m_Ref;
    CFloatQueue m_Out;
    CAdapt m_Adapt;
    uint64_t m_nProcessAllocations = 0;
};

bool AllZero(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

// The band's beam when nothing of the reference is removed, the priming's pass-through included.
void ExpectBeamPassedThrough(const std::vector<float>& out, const std::vector<float>& beam) {
    ASSERT_EQ(out.size(), beam.size());
    for (size_t t = 0; t < out.size(); ++t) {
        ASSERT_EQ(out[t], beam[t]) << "output " << t;
    }
}

struct LengthRow {
    int nBands, nFirst, nLast, nLength;
};

// Both halves of the band range, mirrored: the outer bands carry the longest filters.
const LengthRow kLengths[] = {
    {16, 1, 2, 200},  {16, 15, 16, 200}, {16, 3, 4, 160},  {16, 13, 14, 160}, {16, 5, 6, 80},
    {16, 11, 12, 80}, {16, 7, 10, 40},   {32, 1, 4, 100},  {32, 29, 32, 100}, {32, 5, 8, 80},
    {32, 25, 28, 80}, {32, 9, 12, 40},   {32, 21, 24, 40}, {32, 13, 20, 20},
};

float ExpectedRatio(int nBand, int nBands) {
    if (nBand == 2) {
        return 0.75f;
    }
    const std::vector<int> half =
        nBands == 32 ? std::vector<int>{3, 30, 31} : std::vector<int>{3, 14, 15};
    return std::count(half.begin(), half.end(), nBand) > 0 ? 0.5f : 1.0f;
}

using CAdaptInit = CDebugCaptureTest;

TEST_F(CAdaptInit, LengthStepAndReferenceRatioFollowTheBand) {
    for (const LengthRow& row : kLengths) {
        for (int nBand = row.nFirst; nBand <= row.nLast; ++nBand) {
            SCOPED_TRACE(std::to_string(row.nBands) + " bands, band " + std::to_string(nBand));
            CBandRig rig(nBand, row.nBands, FALSE);
            EXPECT_EQ(rig.m_Adapt.m_CoSize, row.nLength);
            EXPECT_EQ(rig.m_Adapt.m_Coef.m_nSize, row.nLength);
            EXPECT_TRUE(AllZero(rig.Coefficients()));
            EXPECT_FLOAT_EQ(rig.m_Adapt.m_fMu, static_cast<float>(kStepScale / row.nLength));
            EXPECT_FLOAT_EQ(rig.m_Adapt.m_f2Mu, static_cast<float>(2 * kStepScale / row.nLength));
            EXPECT_EQ(rig.m_Adapt.m_fRefRatio, ExpectedRatio(nBand, row.nBands));
        }
    }
    // Every length is a multiple of 4, and nothing else is reported either.
    EXPECT_EQ(m_captured, "");
}

TEST_F(CAdaptInit, SecondInitIsReportedAndTakesEffect) {
    CBandRig rig(1, 16, FALSE);
    EXPECT_EQ(m_captured, "");
    CFloatQueue beam, ref, out;
    beam.Init(kQueueSize, 0);
    ref.Init(kQueueSize, 0);
    out.Init(kQueueSize, 0);
    rig.m_Adapt.Init(&beam, &ref, &out, 16, 32);
    EXPECT_EQ(m_captured, kInitTwice);
    EXPECT_EQ(rig.m_Adapt.m_CoSize, 20);
    for (int t = 0; t < kPrimingPairs; ++t) {
        beam.Push(1.0f);
        ref.Push(0.0f);
    }
    rig.m_Adapt.Process();
    EXPECT_EQ(out.Count(), kPrimingPairs);
    EXPECT_EQ(beam.Count(), 0);
}

using CAdaptPriming = CDebugCaptureTest;

// With the coefficients still zero, output 205 is the beam sample as well.
TEST_F(CAdaptPriming, FirstTwoHundredFiveOutputsAreTheBeam) {
    CBandRig rig(1, 16, FALSE);
    const std::vector<float> beam = UniformNoise(kPrimingPairs, 1000.0f, 1);
    const std::vector<float> out = rig.Run(beam, UniformNoise(kPrimingPairs, 3000.0f, 2));
    ExpectBeamPassedThrough(out, beam);
    EXPECT_FALSE(rig.m_Adapt.m_bPriming);
    EXPECT_TRUE(AllZero(rig.Coefficients()));
}

// Priming takes what the beam queue holds and finishes on a later call.
TEST_F(CAdaptPriming, ShortBeamQueuePrimesPartlyAndALaterCallFinishes) {
    constexpr int kFirstBeam = 100, kFirstRef = 150, kLater = 150;
    CBandRig rig(8, 16, FALSE);
    const std::vector<float> beam = UniformNoise(kFirstBeam + kLater, 1000.0f, 3);
    const std::vector<float> ref = UniformNoise(kFirstRef + kLater, 3000.0f, 4);
    for (int t = 0; t < kFirstBeam; ++t) {
        rig.m_Beam.Push(beam[t]);
    }
    for (int t = 0; t < kFirstRef; ++t) {
        rig.m_Ref.Push(ref[t]);
    }
    std::vector<float> out;
    rig.ProcessInto(out);
    EXPECT_EQ(out.size(), static_cast<size_t>(kFirstBeam));
    EXPECT_EQ(rig.m_Beam.Count(), 0);
    EXPECT_EQ(rig.m_Ref.Count(), kFirstRef - kFirstBeam);
    EXPECT_TRUE(rig.m_Adapt.m_bPriming);

    for (int t = kFirstBeam; t < kFirstBeam + kLater; ++t) {
        rig.m_Beam.Push(beam[t]);
    }
    for (int t = kFirstRef; t < kFirstRef + kLater; ++t) {
        rig.m_Ref.Push(ref[t]);
    }
    rig.ProcessInto(out);
    EXPECT_FALSE(rig.m_Adapt.m_bPriming);
    ASSERT_EQ(out.size(), beam.size());
    EXPECT_EQ(rig.m_Beam.Count(), 0);
    EXPECT_EQ(rig.m_Ref.Count(), kFirstRef - kFirstBeam);
    ExpectBeamPassedThrough(std::vector<float>(out.begin(), out.begin() + kPrimingPairs),
                            std::vector<float>(beam.begin(), beam.begin() + kPrimingPairs));
}

// Pairs for which the detector adapts: a reference of every magnitude above the beam's.
struct AdaptingPairs {
    std::vector<float> beam, ref;
};

AdaptingPairs NoiseThroughAFilter(int nSamples, unsigned int nSeed) {
    const std::vector<float> ref = UniformNoise(nSamples, 3000.0f, nSeed);
    return {Filtered(ref, {0.5f, -0.3f, 0.2f, 0.1f}), ref};
}

TEST_F(CAdaptPriming, ResetPrimesAgainFromZeroCoefficients) {
    constexpr int kSamples = 4000;
    CBandRig rig(16, 32, FALSE);
    const AdaptingPairs pairs = NoiseThroughAFilter(kSamples, 5);
    rig.Run(pairs.beam, pairs.ref);
    ASSERT_FALSE(AllZero(rig.Coefficients())) << "the filter should have adapted";

    rig.m_Adapt.Reset();
    EXPECT_TRUE(rig.m_Adapt.m_bPriming);
    EXPECT_TRUE(AllZero(rig.Coefficients()));
    const AdaptingPairs again = NoiseThroughAFilter(kPrimingPairs, 6);
    ExpectBeamPassedThrough(rig.Run(again.beam, again.ref), again.beam);
    EXPECT_FALSE(rig.m_Adapt.m_bPriming);
}

using CAdaptProcess = CDebugCaptureTest;

// A full output queue stops the call; the output of the pair just taken is lost, the rest of
// the pairs wait for the next call.
TEST_F(CAdaptProcess, FullOutputQueueStopsProcessing) {
    constexpr int kPairs = 3;
    CBandRig rig(5, 16, FALSE);
    rig.Run(UniformNoise(kPrimingPairs, 1000.0f, 15), Zeros(kPrimingPairs));
    while (!rig.m_Out.IsFull()) {
        rig.m_Out.Push(0.0f);
    }
    const std::vector<float> beam = UniformNoise(kPairs, 1000.0f, 16);
    for (float d : beam) {
        rig.m_Beam.Push(d);
        rig.m_Ref.Push(0.0f);
    }
    rig.m_Adapt.Process();
    EXPECT_EQ(rig.m_Beam.Count(), kPairs - 1);
    EXPECT_EQ(rig.m_Ref.Count(), kPairs - 1);
    EXPECT_EQ(rig.m_Out.Count(), kQueueHolds);
    while (!rig.m_Out.IsEmpty()) {
        rig.m_Out.Pop();
    }
    std::vector<float> out;
    rig.ProcessInto(out);
    EXPECT_EQ(out, std::vector<float>(beam.begin() + 1, beam.end()));
    EXPECT_EQ(m_captured, "");
}

// A beam sample without its reference is reported and lost; the next pair goes on normally.
TEST_F(CAdaptProcess, BeamWithoutReferenceIsReportedAndLost) {
    constexpr int kPairs = 9;
    CBandRig rig(5, 16, FALSE);
    // A zero reference keeps the output equal to the beam, so each output shows its beam sample.
    const std::vector<float> primingBeam = UniformNoise(kPrimingPairs, 1000.0f, 7);
    rig.Run(primingBeam, Zeros(kPrimingPairs));
    const std::vector<float> beam = UniformNoise(kPairs + 2, 1000.0f, 8);
    for (int t = 0; t < kPairs + 1; ++t) {
        rig.m_Beam.Push(beam[t]);
    }
    for (int t = 0; t < kPairs; ++t) {
        rig.m_Ref.Push(0.0f);
    }
    std::vector<float> out;
    rig.ProcessInto(out);
    EXPECT_EQ(m_captured, kRefEof);
    EXPECT_EQ(rig.m_Beam.Count(), 0);

    rig.m_Beam.Push(beam[kPairs + 1]);
    rig.m_Ref.Push(0.0f);
    rig.ProcessInto(out);
    std::vector<float> expected(beam.begin(), beam.begin() + kPairs);
    expected.push_back(beam[kPairs + 1]);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(m_captured, kRefEof);
}

TEST_F(CAdaptProcess, NotANumberIsReportedForEachSuchSample) {
    CBandRig rig(7, 16, FALSE);
    rig.Run(UniformNoise(kPrimingPairs, 1000.0f, 9), Zeros(kPrimingPairs));
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> beam = {1.0f, fNaN, 2.0f, fNaN, 3.0f};
    const std::vector<float> out = rig.Run(beam, Zeros(static_cast<int>(beam.size())));
    ASSERT_EQ(out.size(), beam.size());
    EXPECT_TRUE(std::isnan(out[1]) && std::isnan(out[3]));
    EXPECT_EQ(out[4], 3.0f);
    EXPECT_EQ(m_captured, std::string(kNotANumber) + kNotANumber);
}

// The two paths a canceller can take.
class CAdaptPath : public testing::TestWithParam<BOOL> {
protected:
    void SetUp() override {
        if (GetParam() && !CCpuFeatures().HasSSE()) {
            GTEST_SKIP() << "this processor has no SSE";
        }
    }
};

// Equal microphones: the reference is zero, the detector never adapts and the beam passes.
TEST_P(CAdaptPath, ZeroReferenceNeverAdapts) {
    constexpr int kSamples = 6000;
    for (int nBands : {16, 32}) {
        for (int nBand = 1; nBand <= nBands; ++nBand) {
            CBandRig rig(nBand, nBands, GetParam());
            const std::vector<float> beam = UniformNoise(kSamples, 5000.0f, 10 + nBand);
            ExpectBeamPassedThrough(rig.Run(beam, Zeros(kSamples)), beam);
            EXPECT_TRUE(AllZero(rig.Coefficients())) << nBands << " bands, band " << nBand;
            EXPECT_FALSE(rig.m_Adapt.m_bAdapt);
        }
    }
}

// The queues are refilled in blocks of any size: the output is the same to the last bit.
TEST_P(CAdaptPath, OutputDoesNotDependOnTheBlockSizes) {
    constexpr int kSamples = 5000;
    const AdaptingPairs pairs = NoiseThroughAFilter(kSamples, 12);
    CBandRig whole(3, 16, GetParam()), single(3, 16, GetParam()), ragged(3, 16, GetParam());
    const std::vector<float> out = whole.Run(pairs.beam, pairs.ref);
    EXPECT_EQ(single.Run(pairs.beam, pairs.ref, {1}), out);
    EXPECT_EQ(ragged.Run(pairs.beam, pairs.ref, {1, 37, 204, 2, 517, 99}), out);
    EXPECT_EQ(whole.Coefficients(), ragged.Coefficients());
}

TEST_P(CAdaptPath, ProcessAllocatesNothingAfterInit) {
    constexpr int kSamples = 5000;
    const AdaptingPairs pairs = NoiseThroughAFilter(kSamples, 13);
    CBandRig rig(1, 16, GetParam());
    rig.Run(pairs.beam, pairs.ref, {1, 37, 517});
    ASSERT_FALSE(AllZero(rig.Coefficients())) << "the filter should have adapted";
    EXPECT_EQ(rig.m_nProcessAllocations, 0u);
}

// The beam holds the reference through a short FIR and nothing else: once adapted, the canceller
// removes it.
TEST_P(CAdaptPath, CancelsAReferenceThatReachesTheBeamThroughAFilter) {
    constexpr int kSamples = 30000, kMeasured = 5000;
    for (int nBand : {3, 8}) {
        CBandRig rig(nBand, 16, GetParam());
        const AdaptingPairs pairs = NoiseThroughAFilter(kSamples, 14);
        const std::vector<float> out = rig.Run(pairs.beam, pairs.ref);
        ASSERT_EQ(out.size(), pairs.beam.size());
        double dBeam = 0.0, dOut = 0.0;
        for (int t = kSamples - kMeasured; t < kSamples; ++t) {
            dBeam += static_cast<double>(pairs.beam[t]) * pairs.beam[t];
            dOut += static_cast<double>(out[t]) * out[t];
        }
        const double dReductionDb = 10.0 * std::log10(dOut / dBeam);
        // The normaliser divides by the error level, so the step grows as the error falls and
        // the residual settles near -15 dB whatever the length.
        EXPECT_LE(dReductionDb, -12.0) << "band " << nBand;
        RecordProperty("reduction_db_band" + std::to_string(nBand), std::to_string(dReductionDb));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CAdaptPath, testing::Values(FALSE, TRUE),
                         [](const auto& info) { return info.param ? "SSE" : "Scalar"; });

// For its first ten decisions after Init or Reset the detector takes the beam envelope itself as
// the noise floor; from the eleventh on, a rising beam leaves the floor behind.
TEST(CAdaptDetector, NoiseFloorIsTheEnvelopeForTheFirstTenDecisions) {
    constexpr int kFollowing = 10;
    CBandRig rig(8, 16, FALSE);
    std::vector<float> out;
    for (const char* pszAfter : {"Init", "Reset"}) {
        for (int t = 0; t <= kFollowing; ++t) {
            SCOPED_TRACE(std::string("after ") + pszAfter + ", decision " + std::to_string(t + 1));
            rig.m_Beam.Push(1000.0f * (t + 1));
            rig.m_Ref.Push(0.0f);
            rig.ProcessInto(out);
            if (t < kFollowing) {
                EXPECT_EQ(rig.m_Adapt.m_fNoiseFloor, rig.m_Adapt.m_fEnvelope[0]);
            } else {
                EXPECT_LT(rig.m_Adapt.m_fNoiseFloor, rig.m_Adapt.m_fEnvelope[0]);
            }
        }
        rig.m_Adapt.Reset();
    }
}

// The coefficient update rule, in double, for pairs whose detector decision is known:
// the error against the current coefficients, the normaliser from the levels as they stand (the
// error level never below 1 as a divisor), the sign-error gradient applied every second adapting
// pair, and the levels' smoothing.
class CUpdateModel {
public:
    CUpdateModel(int nLength, double dBeamSum, double dRefSum)
        : m_w(nLength, 0.0),
          m_u(nLength, 0.0),
          m_d2Mu(2.0 * kStepScale / nLength),
          m_dErrLevel(std::max(1.0, dBeamSum / kPrimingPairs)),
          m_dBeamLevel(m_dErrLevel),
          m_dRefLevel(dRefSum == 0.0 ? 1.0 : dRefSum / kPrimingPairs) {}

    // One pair; h is the reference history, newest (x) first. Returns the output.
    double Step(double d, double x, const std::vector<double>& h, bool bAdapt) {
        double y = 0.0;
        for (size_t k = 0; k < m_w.size(); ++k) {
            y += m_w[k] * h[k];
        }
        const double e = d - y;
        const double dRatio = m_dBeamLevel / m_dRefLevel;
        const double dNormaliser = dRatio * dRatio / std::max(m_dErrLevel, 1.0);
        if (!bAdapt) {
            std::fill(m_u.begin(), m_u.end(), 0.0);
        } else {
            const double g = (e > 0.0 ? 1.0 : (e < 0.0 ? -1.0 : 0.0)) * dNormaliser;
            m_nPhase ^= 1;
            const bool bCompletes = m_nPhase == 0;
            for (size_t k = 0; k < m_w.size(); ++k) {
                m_u[k] = (bCompletes ? m_u[k] : 0.0) + g * h[k];
                m_w[k] += bCompletes ? m_d2Mu * m_u[k] : 0.0;
            }
            m_dRefLevel = 0.999 * m_dRefLevel + 0.001 * std::abs(x);
            m_dBeamLevel = 0.999 * m_dBeamLevel + 0.001 * std::abs(d);
        }
        m_dErrLevel = 0.9 * m_dErrLevel + 0.1 * std::abs(e);
        return e;
    }

    std::vector<double> m_w;

private:
    std::vector<double> m_u;
    double m_d2Mu;
    double m_dErrLevel, m_dBeamLevel, m_dRefLevel;
    int m_nPhase = 0;  // 1 after an adapting pair that started an update
};

// The coefficients change on every second adapting pair only, by 2 mu times the sum of the two
// pairs' gradient terms. A non-adapting pair drops a started update but keeps the phase, so the
// next adapting pair completes an update with its own term alone.
class CAdaptUpdate : public testing::TestWithParam<float> {};

TEST_P(CAdaptUpdate, CoefficientsChangeOnEverySecondAdaptingPair) {
    constexpr int kBands = 32, kBand = 16, kLength = 20;  // reference ratio 1
    // Beam and reference magnitudes while priming.
    const float a = GetParam(), b = 1.05f * a;
    // From the last pair of priming on: beam, reference, whether the detector adapts and whether
    // the coefficients change. The reference above the beam keeps the detector adapting; a zero
    // reference drops its envelope below the beam's for one pair.
    struct Pair {
        float d, x;
        bool bAdapt, bChanges;
    };
    const Pair kPairs[] = {
        {1.3f * a, -2.2f * b, true, false}, {-0.7f * a, 0.5f * b, true, true},
        {0.9f * a, -1.1f * b, true, false}, {-1.1f * a, 0.9f * b, true, true},
        {0.8f * a, -0.8f * b, true, false}, {1.2f * a, 0.0f, false, false},
        {-a, 3.0f * a, true, true},
    };
    std::mt19937 generator(30);
    std::bernoulli_distribution positive;
    auto sign = [&] { return positive(generator) ? 1.0f : -1.0f; };
    std::vector<float> beam, ref;
    for (int t = 0; t < kPrimingPairs - 1; ++t) {
        beam.push_back(sign() * a);
        ref.push_back(sign() * b);
    }
    for (const Pair& pair : kPairs) {
        beam.push_back(pair.d);
        ref.push_back(pair.x);
    }
    // Priming's sums include its last pair, the first of the table.
    double dBeamSum = 0.0, dRefSum = 0.0;
    for (int t = 0; t < kPrimingPairs; ++t) {
        dBeamSum += std::abs(beam[t]);
        dRefSum += std::abs(ref[t]);
    }
    CUpdateModel model(kLength, dBeamSum, dRefSum);

    CBandRig rig(kBand, kBands, FALSE);
    ASSERT_EQ(rig.m_Adapt.m_CoSize, kLength);
    std::vector<float> out;
    rig.Run(std::vector<float>(beam.begin(), beam.begin() + kPrimingPairs - 1),
            std::vector<float>(ref.begin(), ref.begin() + kPrimingPairs - 1));
    std::vector<float> before = rig.Coefficients();
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        const int t = kPrimingPairs - 1 + static_cast<int>(i);
        SCOPED_TRACE("pair " + std::to_string(t + 1));
        rig.m_Beam.Push(beam[t]);
        rig.m_Ref.Push(ref[t]);
        out.clear();
        rig.ProcessInto(out);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(static_cast<bool>(rig.m_Adapt.m_bAdapt), kPairs[i].bAdapt) << "test premise";

        std::vector<double> h(kLength);
        for (int k = 0; k < kLength; ++k) {
            h[k] = ref[t - k];
        }
        const double e = model.Step(beam[t], ref[t], h, kPairs[i].bAdapt);
        // Float levels and sums against double ones: a few float steps, well inside 1e-5.
        EXPECT_NEAR(out[0], e, 1e-5 * a);
        const std::vector<float> w = rig.Coefficients();
        if (!kPairs[i].bChanges) {
            EXPECT_EQ(w, before);
        }
        const double dScale =
            std::abs(*std::max_element(model.m_w.begin(), model.m_w.end(), [](double p, double q) {
                return std::abs(p) < std::abs(q);
            }));
        for (int k = 0; k < kLength; ++k) {
            ASSERT_NEAR(w[k], model.m_w[k], 1e-5 * dScale) << "tap " << k;
        }
        before = w;
    }
}

// A beam of mean magnitude below 1 has its error level, and so its beam level, raised to 1 when
// priming ends.
INSTANTIATE_TEST_SUITE_P(BeamMagnitudes, CAdaptUpdate, testing::Values(100.0f, 0.5f),
                         [](const auto& info) { return info.param < 1.0f ? "Small" : "Large"; });

struct BandCase {
    int nBands, nBand, nLength;
};

void PrintTo(const BandCase& band, std::ostream* pOut) {
    *pOut << band.nBands << " bands, band " << band.nBand;
}

class CAdaptVectorPath : public testing::TestWithParam<BandCase> {};

// The same pairs through both paths, adapting and frozen by turns: the outputs and the
// coefficients agree to float rounding.
TEST_P(CAdaptVectorPath, AgreesWithTheScalarPath) {
    if (!CCpuFeatures().HasSSE()) {
        GTEST_SKIP() << "this processor has no SSE";
    }
    const BandCase band = GetParam();
    constexpr int kSamples = 8000, kStretch = 700;
    // The side noise through a short FIR, under a target the reference does not hold; the
    // reference switches between strong (the detector adapts) and weak (it freezes).
    const std::vector<float> noise = UniformNoise(kSamples, 3000.0f, 20);
    const std::vector<float> target = UniformNoise(kSamples, 300.0f, 21);
    std::vector<float> beam = Filtered(noise, {0.5f, -0.3f, 0.2f, 0.1f});
    std::vector<float> ref = noise;
    for (int t = 0; t < kSamples; ++t) {
        beam[t] += target[t];
        ref[t] *= (t / kStretch) % 2 == 0 ? 1.5f : 0.2f;
    }
    CBandRig scalar(band.nBand, band.nBands, FALSE), sse(band.nBand, band.nBands, TRUE);
    ASSERT_EQ(scalar.m_Adapt.m_CoSize, band.nLength);
    std::vector<float> scalarOut, sseOut;
    int nAdapting = 0;
    for (int t = 0; t < kSamples; ++t) {
        for (CBandRig* pRig : {&scalar, &sse}) {
            pRig->m_Beam.Push(beam[t]);
            pRig->m_Ref.Push(ref[t]);
        }
        scalar.ProcessInto(scalarOut);
        sse.ProcessInto(sseOut);
        nAdapting += scalar.m_Adapt.m_bAdapt;
    }
    EXPECT_GT(nAdapting, kSamples / 4);
    EXPECT_LT(nAdapting, kSamples * 3 / 4);

    // The four partial sums of the vector path round differently from the one running sum, and
    // the difference accumulates through the error level and the coefficients over thousands of
    // updates: measured up to 0.03 at a beam of some 2000, and 5e-6 of the largest coefficient.
    // A tenfold margin on both.
    constexpr double kOutputTolerance = 1e-4 * 3000.0;
    ASSERT_EQ(sseOut.size(), scalarOut.size());
    double dWorstOutput = 0.0;
    for (size_t t = 0; t < scalarOut.size(); ++t) {
        dWorstOutput = std::max(dWorstOutput, std::abs(double(sseOut[t]) - scalarOut[t]));
        ASSERT_LE(std::abs(sseOut[t] - scalarOut[t]), kOutputTolerance) << "output " << t;
    }
    const std::vector<float> w = scalar.Coefficients(), wSse = sse.Coefficients();
    const float fScale = *std::max_element(
        w.begin(), w.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    ASSERT_GT(std::abs(fScale), 0.0f);
    double dWorstCoefficient = 0.0;
    for (size_t k = 0; k < w.size(); ++k) {
        dWorstCoefficient = std::max(dWorstCoefficient, std::abs(double(wSse[k]) - w[k]));
        EXPECT_LE(std::abs(wSse[k] - w[k]), 1e-4 * std::abs(fScale)) << "tap " << k;
    }
    RecordProperty("worst_output_difference", std::to_string(dWorstOutput));
    RecordProperty("worst_coefficient_difference",
                   std::to_string(dWorstCoefficient / std::abs(fScale)));
}

INSTANTIATE_TEST_SUITE_P(Bands, CAdaptVectorPath,
                         testing::Values(BandCase{16, 1, 200}, BandCase{16, 3, 160},
                                         BandCase{16, 8, 40}, BandCase{32, 6, 80},
                                         BandCase{32, 16, 20}),
                         [](const auto& info) {
                             return "K" + std::to_string(info.param.nBands) + "_Band" +
                                    std::to_string(info.param.nBand);
                         });

}  // namespace
