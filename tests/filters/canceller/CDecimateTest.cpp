#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CDecimate.h"
#include "filters/DecimatorTables.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/DebugCaptureTest.h"
#include "tests/support/TestSignals.h"

namespace {

// Taps of every polyphase branch of both tables, and so the interpolation history's length.
constexpr int kBranchTaps = 43;
// Interpolated values kept for the next call when the caller's room is used up.
constexpr int kKeptValues = 48;
constexpr char kExtraFull[] = "CDecimate.Interpolate - extra buffer is full\r\n";

// The decimator computes each output in double and stores it as a float: one float rounding of
// the exact sum. The double sums here and there differ only in the order of their terms, some
// 1e-11 at the 16-bit scale of the signals, which the absolute slack covers.
constexpr double kFloatRounding = std::numeric_limits<float>::epsilon();
constexpr double kSumSlack = 1e-6;

std::vector<double> Taps(int nTaps) {
    std::vector<float> taps(nTaps);
    ExpandDecimatorTable(nTaps, taps.data());
    return std::vector<double>(taps.begin(), taps.end());
}

int TapsForFactor(int nFactor) {
    return nFactor == 2 ? kFactor2Taps : kFactor3Taps;
}

// Output j is the FIR of the taps over the input, newest first, at input sample (j + 1) F - 1;
// the input before its start reads as zero.
std::vector<double> ReferenceDecimation(const std::vector<float>& x, int nFactor) {
    const std::vector<double> c = Taps(TapsForFactor(nFactor));
    std::vector<double> y;
    for (size_t t = nFactor - 1; t < x.size(); t += nFactor) {
        double dSum = 0.0;
        for (size_t k = 0; k < c.size() && k <= t; ++k) {
            dSum += c[k] * x[t - k];
        }
        y.push_back(dSum);
    }
    return y;
}

// Output j F + p is F times branch p (taps p, p + F, ...) over the input, newest first.
std::vector<double> ReferenceInterpolation(const std::vector<float>& x, int nFactor) {
    const std::vector<double> c = Taps(TapsForFactor(nFactor));
    std::vector<double> y;
    for (size_t j = 0; j < x.size(); ++j) {
        for (int p = 0; p < nFactor; ++p) {
            double dSum = 0.0;
            for (size_t k = 0; k < kBranchTaps && k <= j; ++k) {
                dSum += c[p + k * nFactor] * x[j - k];
            }
            y.push_back(nFactor * dSum);
        }
    }
    return y;
}

// NaN-safe: a NaN output fails.
testing::AssertionResult MatchesReference(const std::vector<float>& actual,
                                          const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure()
               << actual.size() << " outputs, expected " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        const double dTolerance = std::abs(expected[i]) * kFloatRounding + kSumSlack;
        if (!(std::abs(actual[i] - expected[i]) <= dTolerance)) {
            return testing::AssertionFailure()
                   << "output " << i << " is " << actual[i] << ", expected " << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

double ResponseDb(const std::vector<double>& taps, double dFraction) {
    std::complex<double> sum;
    for (size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k] * std::polar(1.0, -2.0 * M_PI * dFraction * static_cast<double>(k));
    }
    return 20.0 * std::log10(std::abs(sum));
}

// A figure as stated, and the unit of its last digit.
struct Stated {
    double dValue, dUnit;
};

struct TableCase {
    int nFactor, nTaps;
    Stated firstTap;
    std::vector<int> centreTaps;
    Stated centreTap;
    std::vector<double> branchSums;
    double dBranchSumUnit;
    Stated halfPower;  // the -3 dB point, in input rates
    Stated stopEdge;   // attenuation of 40 dB or more from here on, in input rates
};

const TableCase kTables[] = {
    {2,
     kFactor2Taps,
     {0.000561709, 1e-9},
     {42, 43},
     {0.438955, 1e-6},
     {0.5, 0.5},
     1e-5,
     {0.238, 1e-3},
     {0.26, 1e-2}},
    {3,
     kFactor3Taps,
     {0.00032649, 1e-8},
     {64},
     {0.323101, 1e-6},
     {0.33328, 0.33344, 0.33328},
     1e-5,
     {0.159, 1e-3},
     {0.174, 1e-3}},
};

TEST(DecimatorTables, SymmetricWithUnitDcGainAndTheStatedTapsAndBranchSums) {
    for (const TableCase& table : kTables) {
        SCOPED_TRACE("factor " + std::to_string(table.nFactor));
        const std::vector<double> c = Taps(table.nTaps);
        for (int i = 0; i < table.nTaps; ++i) {
            EXPECT_EQ(c[table.nTaps - 1 - i], c[i]) << "tap " << i;
        }
        double dSum = 0.0;
        for (double v : c) {
            dSum += v;
        }
        // The taps are floats: their sum is 1 to within one float step.
        EXPECT_NEAR(dSum, 1.0, kFloatRounding);
        EXPECT_NEAR(c[0], table.firstTap.dValue, table.firstTap.dUnit / 2);
        for (int i : table.centreTaps) {
            EXPECT_NEAR(c[i], table.centreTap.dValue, table.centreTap.dUnit / 2) << "tap " << i;
        }
        for (int p = 0; p < table.nFactor; ++p) {
            double dBranch = 0.0;
            int nBranchTaps = 0;
            for (int i = p; i < table.nTaps; i += table.nFactor) {
                dBranch += c[i];
                ++nBranchTaps;
            }
            EXPECT_EQ(nBranchTaps, kBranchTaps) << "branch " << p;
            EXPECT_NEAR(dBranch, table.branchSums[p], table.dBranchSumUnit / 2) << "branch " << p;
        }
    }
}

TEST(DecimatorTables, HalfPowerPointAndStopBandAsStated) {
    for (const TableCase& table : kTables) {
        SCOPED_TRACE("factor " + std::to_string(table.nFactor));
        const std::vector<double> c = Taps(table.nTaps);
        // The response falls through half power once between the pass band and the stop edge.
        const double dHalfPowerDb = 10.0 * std::log10(0.5);
        double dLow = 0.5 * table.halfPower.dValue, dHigh = table.stopEdge.dValue;
        for (int i = 0; i < 60; ++i) {
            const double dMid = 0.5 * (dLow + dHigh);
            (ResponseDb(c, dMid) > dHalfPowerDb ? dLow : dHigh) = dMid;
        }
        EXPECT_NEAR(dLow, table.halfPower.dValue, table.halfPower.dUnit / 2);
        // The stated edge is rounded to its last digit, so the stop band starts half a digit
        // above it and reaches half the input rate.
        constexpr double kGridStep = 1e-4;
        double dWorstDb = -std::numeric_limits<double>::infinity();
        for (double f = table.stopEdge.dValue + table.stopEdge.dUnit / 2; f <= 0.5;
             f += kGridStep) {
            dWorstDb = std::max(dWorstDb, ResponseDb(c, f));
        }
        EXPECT_LE(dWorstDb, -40.0);
        RecordProperty("half_power_point_f" + std::to_string(table.nFactor), std::to_string(dLow));
        RecordProperty("stop_band_worst_db_f" + std::to_string(table.nFactor),
                       std::to_string(dWorstDb));
    }
}

TEST(CDecimate, AtTwentyFourKilohertzAndBelowTheBufferPassesUntouched) {
    const std::vector<float> original = UniformNoise(64, 20000.0f, 3);
    for (int nRate : {8000, 11025, 16000, 22050, 24000}) {
        for (bool bAfterDecimatingRate : {false, true}) {
            CDecimate decimate;
            if (bAfterDecimatingRate) {
                decimate.Init(48000, 1, 0);
            }
            decimate.Init(nRate, 2, 1);
            std::vector<float> buffer = original;
            EXPECT_EQ(decimate.Decimate(buffer.data(), 64), 64) << nRate;
            EXPECT_EQ(buffer, original) << nRate;
        }
    }
}

TEST(CDecimate, FactorFollowsTheRate) {
    struct Case {
        int nRate, nFactor;
    };
    constexpr int kInput = 6;  // a multiple of both factors
    for (const Case& c : {Case{24001, 2}, Case{32000, 2}, Case{44099, 2}, Case{44100, 3},
                          Case{48000, 3}, Case{96000, 3}}) {
        CDecimate decimate;
        decimate.Init(c.nRate, 1, 0);
        std::vector<float> buffer(kInput, 1.0f);
        EXPECT_EQ(decimate.Decimate(buffer.data(), kInput), kInput / c.nFactor) << c.nRate;
        std::vector<float> out(kInput * c.nFactor);
        EXPECT_EQ(decimate.Interpolate(buffer.data(), 1, out.data(), kInput * c.nFactor), c.nFactor)
            << c.nRate;
    }
}

// A group of input samples left incomplete at the end of a call is completed by the next call.
TEST(CDecimate, PartialGroupCarriesIntoTheNextCall) {
    struct Case {
        int nRate, nFactor, nFirstOutputs;
    };
    constexpr int kStride = 2, kOffset = 1;
    const std::vector<float> x = UniformNoise(6, 20000.0f, 5);
    for (const Case& c : {Case{32000, 2, 2}, Case{48000, 3, 1}}) {
        std::vector<float> buffer(x.size() * kStride, 0.0f);
        for (size_t t = 0; t < x.size(); ++t) {
            buffer[t * kStride + kOffset] = x[t];
        }
        CDecimate decimate;
        decimate.Init(c.nRate, kStride, kOffset);
        ASSERT_EQ(decimate.Decimate(buffer.data(), 5 * kStride), c.nFirstOutputs * kStride);
        ASSERT_EQ(decimate.Decimate(buffer.data() + 5 * kStride, kStride), kStride);
        std::vector<float> out;
        for (int j = 0; j < c.nFirstOutputs; ++j) {
            out.push_back(buffer[j * kStride + kOffset]);
        }
        out.push_back(buffer[5 * kStride + kOffset]);
        EXPECT_TRUE(MatchesReference(out, ReferenceDecimation(x, c.nFactor))) << c.nRate;
    }
}

struct Layout {
    int nStride, nOffset;
};

void PrintTo(const Layout& layout, std::ostream* pOut) {
    *pOut << "stride " << layout.nStride << ", offset " << layout.nOffset;
}

struct Feed {
    std::string name;
    std::vector<int> pieces;  // input samples per call, cycled
};

void PrintTo(const Feed& feed, std::ostream* pOut) {
    *pOut << feed.name;
}

constexpr int kFeedSamples = 6000;  // a multiple of both factors
const Feed kFeeds[] = {
    {"Whole", {kFeedSamples}}, {"SampleBySample", {1}}, {"Ragged", {5, 1, 7, 2, 11, 3}}};

// The other channel's floats: each its own value, so a float moved or written shows.
float OtherChannel(size_t i) {
    return -1.0e6f - static_cast<float>(i);
}

class DecimateAndInterpolate : public testing::TestWithParam<std::tuple<int, Layout, Feed>> {
protected:
    static int Factor(int nRate) { return nRate < 44100 ? 2 : 3; }

    // The channel's samples laid into an interleaved buffer whose other floats are marked.
    static std::vector<float> Interleave(const std::vector<float>& x, Layout layout) {
        std::vector<float> buffer(x.size() * layout.nStride);
        for (size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = OtherChannel(i);
        }
        for (size_t t = 0; t < x.size(); ++t) {
            buffer[t * layout.nStride + layout.nOffset] = x[t];
        }
        return buffer;
    }

    static testing::AssertionResult OtherChannelUntouched(const std::vector<float>& buffer,
                                                          Layout layout) {
        for (size_t i = 0; i < buffer.size(); ++i) {
            if (static_cast<int>(i) % layout.nStride != layout.nOffset &&
                buffer[i] != OtherChannel(i)) {
                return testing::AssertionFailure() << "float " << i << " was written";
            }
        }
        return testing::AssertionSuccess();
    }
};

// In place, one channel of the buffer: the outputs are the FIR of the table over the channel, and
// they do not depend on how the input is cut into calls.
TEST_P(DecimateAndInterpolate, DecimateIsTheTableFirAtEveryFactorthSample) {
    const auto& [nRate, layout, feed] = GetParam();
    const std::vector<float> x = UniformNoise(kFeedSamples, 20000.0f, 11);
    std::vector<float> buffer = Interleave(x, layout);
    CDecimate decimate;
    decimate.Init(nRate, layout.nStride, layout.nOffset);
    std::vector<float> out;
    size_t nPiece = 0;
    for (int t = 0; t < kFeedSamples;) {
        const int nSamples = std::min(feed.pieces[nPiece++ % feed.pieces.size()], kFeedSamples - t);
        float* pfPiece = buffer.data() + static_cast<size_t>(t) * layout.nStride;
        const int nProduced = decimate.Decimate(pfPiece, nSamples * layout.nStride);
        ASSERT_EQ(nProduced % layout.nStride, 0);
        for (int j = 0; j < nProduced / layout.nStride; ++j) {
            out.push_back(pfPiece[j * layout.nStride + layout.nOffset]);
        }
        t += nSamples;
    }
    EXPECT_TRUE(MatchesReference(out, ReferenceDecimation(x, Factor(nRate))));
    EXPECT_TRUE(OtherChannelUntouched(buffer, layout));
}

TEST_P(DecimateAndInterpolate, InterpolateGivesFactorOutputsPerInputFromTheBranches) {
    const auto& [nRate, layout, feed] = GetParam();
    const int nFactor = Factor(nRate);
    const std::vector<float> x = UniformNoise(kFeedSamples / nFactor, 20000.0f, 13);
    const std::vector<float> source = Interleave(x, layout);
    std::vector<float> dest = Interleave(std::vector<float>(x.size() * nFactor), layout);
    CDecimate decimate;
    decimate.Init(nRate, layout.nStride, layout.nOffset);
    std::vector<float> out;
    size_t nPiece = 0;
    const int nInput = static_cast<int>(x.size());
    for (int t = 0; t < nInput;) {
        const int nSamples = std::min(feed.pieces[nPiece++ % feed.pieces.size()], nInput - t);
        float* pfOut = dest.data() + static_cast<size_t>(t) * nFactor * layout.nStride;
        const int nRoom = nSamples * nFactor * layout.nStride;
        ASSERT_EQ(decimate.Interpolate(source.data() + static_cast<size_t>(t) * layout.nStride,
                                       nSamples * layout.nStride, pfOut, nRoom),
                  nRoom);
        for (int j = 0; j < nSamples * nFactor; ++j) {
            out.push_back(pfOut[j * layout.nStride + layout.nOffset]);
        }
        t += nSamples;
    }
    EXPECT_TRUE(MatchesReference(out, ReferenceInterpolation(x, nFactor)));
    EXPECT_TRUE(OtherChannelUntouched(dest, layout));
}

INSTANTIATE_TEST_SUITE_P(RatesLayoutsFeeds, DecimateAndInterpolate,
                         testing::Combine(testing::Values(32000, 48000),
                                          testing::Values(Layout{1, 0}, Layout{2, 0}, Layout{2, 1}),
                                          testing::ValuesIn(kFeeds)),
                         [](const auto& info) {
                             const Layout layout = std::get<1>(info.param);
                             return std::to_string(std::get<0>(info.param)) + "_Stride" +
                                    std::to_string(layout.nStride) + "Offset" +
                                    std::to_string(layout.nOffset) + "_" +
                                    std::get<2>(info.param).name;
                         });

using CDecimateDiagnostics = CDebugCaptureTest;

std::string Repeated(const std::string& text, int nTimes) {
    std::string all;
    for (int i = 0; i < nTimes; ++i) {
        all += text;
    }
    return all;
}

// Values beyond the caller's room wait for the next call, ahead of new ones and in order, up to
// the kept buffer's size; each one beyond that is dropped and reported.
TEST_F(CDecimateDiagnostics, InterpolateKeepsWhatDoesNotFitForTheNextCall) {
    constexpr int kFactor = 3;
    constexpr int kFirstInput = 30, kFirstRoom = 30, kSecondRoom = 10, kThirdInput = 4;
    constexpr int kDropped = kFirstInput * kFactor - kFirstRoom - kKeptValues;
    const std::vector<float> x = UniformNoise(kFirstInput + kThirdInput, 20000.0f, 17);
    const std::vector<double> all = ReferenceInterpolation(x, kFactor);
    CDecimate decimate;
    decimate.Init(48000, 1, 0);
    std::vector<float> dest(kFactor * x.size());

    ASSERT_EQ(decimate.Interpolate(x.data(), kFirstInput, dest.data(), kFirstRoom), kFirstRoom);
    EXPECT_TRUE(MatchesReference(std::vector<float>(dest.begin(), dest.begin() + kFirstRoom),
                                 std::vector<double>(all.begin(), all.begin() + kFirstRoom)));
    EXPECT_EQ(m_captured, Repeated(kExtraFull, kDropped));

    // No input: only kept values, as many as fit.
    ASSERT_EQ(decimate.Interpolate(x.data(), 0, dest.data(), kSecondRoom), kSecondRoom);
    std::vector<float> out(dest.begin(), dest.begin() + kSecondRoom);

    // The rest of the kept values, then the new input's; the dropped ones are gone.
    constexpr int kThirdOut = kKeptValues - kSecondRoom + kThirdInput * kFactor;
    ASSERT_EQ(decimate.Interpolate(x.data() + kFirstInput, kThirdInput, dest.data(),
                                   static_cast<int>(dest.size())),
              kThirdOut);
    out.insert(out.end(), dest.begin(), dest.begin() + kThirdOut);
    std::vector<double> expected(all.begin() + kFirstRoom, all.begin() + kFirstRoom + kKeptValues);
    expected.insert(expected.end(), all.end() - kThirdInput * kFactor, all.end());
    EXPECT_TRUE(MatchesReference(out, expected));
    EXPECT_EQ(m_captured, Repeated(kExtraFull, kDropped));
}

// The histories as a delay line keeps them: a newest-first walk starts after the write slot; a
// rewind moves the write slot back to the last one and leaves the values where they are.
class CHistoryModel {
public:
    explicit CHistoryModel(int nLength) : m_slots(nLength, 0.0), m_nCursor(nLength - 1) {}
    void Push(double x) {
        m_slots[m_nCursor] = x;
        m_nCursor = m_nCursor == 0 ? Last() : m_nCursor - 1;
    }
    void Rewind() { m_nCursor = Last(); }
    // The k-th value of the newest-first walk.
    double Tap(int k) const { return m_slots[(m_nCursor + 1 + k) % m_slots.size()]; }

private:
    int Last() const { return static_cast<int>(m_slots.size()) - 1; }
    std::vector<double> m_slots;
    int m_nCursor;
};

// Init at the same rate starts a new group of input samples, drops the kept interpolated values
// and rewinds both histories without clearing them, so the old samples still reach the outputs
// from the far end of the history until new ones overwrite them.
TEST(CDecimate, InitAtTheSameRateRestartsThePhaseAndRewindsTheHistories) {
    constexpr int kFactor = 3;
    // Not a multiple of the factor (a group is left open) nor of either history's length.
    constexpr int kDecimatePrefix = 100, kInterpolatePrefix = 20;
    constexpr int kDecimateInput = 30, kInterpolateInput = 10;
    const std::vector<double> c = Taps(kFactor3Taps);
    const std::vector<float> prefix = UniformNoise(kDecimatePrefix, 20000.0f, 19);
    const std::vector<float> x = UniformNoise(kDecimateInput, 20000.0f, 23);

    CDecimate decimate;
    decimate.Init(48000, 1, 0);
    std::vector<float> buffer = prefix;
    decimate.Decimate(buffer.data(), kDecimatePrefix);
    std::vector<float> dest(kFactor * kInterpolatePrefix);
    // A small room leaves values kept for the next call.
    decimate.Interpolate(prefix.data(), kInterpolatePrefix, dest.data(), 1);
    decimate.Init(48000, 1, 0);

    CHistoryModel decimation(kFactor3Taps);
    for (float v : prefix) {
        decimation.Push(v);
    }
    decimation.Rewind();
    std::vector<double> expected;
    for (int t = 0; t < kDecimateInput; ++t) {
        decimation.Push(x[t]);
        if (t % kFactor == kFactor - 1) {
            double dSum = 0.0;
            for (int k = 0; k < kFactor3Taps; ++k) {
                dSum += c[k] * decimation.Tap(k);
            }
            expected.push_back(dSum);
        }
    }
    buffer = x;
    ASSERT_EQ(decimate.Decimate(buffer.data(), kDecimateInput), kDecimateInput / kFactor);
    EXPECT_TRUE(MatchesReference(
        std::vector<float>(buffer.begin(), buffer.begin() + kDecimateInput / kFactor), expected));

    CHistoryModel interpolation(kBranchTaps);
    for (int t = 0; t < kInterpolatePrefix; ++t) {
        interpolation.Push(prefix[t]);
    }
    interpolation.Rewind();
    expected.clear();
    for (int t = 0; t < kInterpolateInput; ++t) {
        interpolation.Push(x[t]);
        for (int p = 0; p < kFactor; ++p) {
            double dSum = 0.0;
            for (int k = 0; k < kBranchTaps; ++k) {
                dSum += c[p + k * kFactor] * interpolation.Tap(k);
            }
            expected.push_back(kFactor * dSum);
        }
    }
    // Room for kept values too, should any have survived the Init.
    dest.assign(kFactor * kInterpolateInput + kKeptValues, 0.0f);
    ASSERT_EQ(decimate.Interpolate(x.data(), kInterpolateInput, dest.data(),
                                   static_cast<int>(dest.size())),
              kFactor * kInterpolateInput);
    dest.resize(kFactor * kInterpolateInput);
    EXPECT_TRUE(MatchesReference(dest, expected));
}

struct ToneCase {
    int nRate;
    double dFraction;  // tone frequency, in input rates
    bool bPassBand;
};

void PrintTo(const ToneCase& tone, std::ostream* pOut) {
    *pOut << tone.dFraction * tone.nRate << " Hz at " << tone.nRate << " Hz";
}

class DecimateThenInterpolate : public testing::TestWithParam<ToneCase> {};

// Down and up again: a tone well inside the pass band comes back at unit gain, delayed by the two
// filters; a tone in the stop band is gone. No call allocates.
TEST_P(DecimateThenInterpolate, PassBandToneSurvivesAndStopBandToneIsRemoved) {
    const ToneCase tone = GetParam();
    const int nFactor = tone.nRate < 44100 ? 2 : 3;
    const int nTaps = TapsForFactor(nFactor);
    // Each filter delays by (taps - 1) / 2 at the input rate; the decimated sample j stands for
    // input sample (j + 1) F - 1, which takes back F - 1 of it.
    const int nDelay = (nTaps - 1) - (nFactor - 1);
    constexpr int kSamples = 24000;  // a multiple of both factors
    constexpr double kAmplitude = 10000.0;
    std::vector<float> in(kSamples);
    for (int t = 0; t < kSamples; ++t) {
        in[t] = static_cast<float>(kAmplitude * std::sin(2.0 * M_PI * tone.dFraction * t));
    }
    std::vector<float> buffer = in;
    std::vector<float> out(kSamples);
    // One object both ways, as a noise reducer uses it: the two histories are separate.
    CDecimate decimate;
    decimate.Init(tone.nRate, 1, 0);
    const uint64_t nAllocations = ThreadAllocationCount();
    const int nDecimated = decimate.Decimate(buffer.data(), kSamples);
    ASSERT_EQ(nDecimated, kSamples / nFactor);
    ASSERT_EQ(decimate.Interpolate(buffer.data(), nDecimated, out.data(), kSamples), kSamples);
    EXPECT_EQ(ThreadAllocationCount(), nAllocations);

    // Both filters are filled after 2 * taps input samples.
    const int nSettled = 2 * nTaps;
    double dIn = 0.0, dOut = 0.0, dWorstError = 0.0;
    for (int t = nSettled; t < kSamples; ++t) {
        dIn += static_cast<double>(in[t - nDelay]) * in[t - nDelay];
        dOut += static_cast<double>(out[t]) * out[t];
        dWorstError = std::max(dWorstError, std::abs(static_cast<double>(out[t]) - in[t - nDelay]));
    }
    const double dGainDb = 10.0 * std::log10(dOut / dIn);
    if (tone.bPassBand) {
        // Two passes of a pass-band ripple of 0.02 dB, and the interpolation images 56 dB down.
        EXPECT_NEAR(dGainDb, 0.0, 0.05);
        EXPECT_LE(dWorstError, 0.01 * kAmplitude);
        RecordProperty("worst_error", std::to_string(dWorstError));
    } else {
        EXPECT_LE(dGainDb, -40.0);
    }
    RecordProperty("gain_db", std::to_string(dGainDb));
}

INSTANTIATE_TEST_SUITE_P(Tones, DecimateThenInterpolate,
                         testing::Values(ToneCase{32000, 1000.0 / 32000, true},
                                         ToneCase{32000, 0.3, false},
                                         ToneCase{44100, 1000.0 / 44100, true},
                                         ToneCase{48000, 3000.0 / 48000, true},
                                         ToneCase{48000, 0.2, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.nRate) +
                                    (info.param.bPassBand ? "_PassBand" : "_StopBand");
                         });

}  // namespace
