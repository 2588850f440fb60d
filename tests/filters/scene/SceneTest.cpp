// A simulated recording of the two-microphone array played through the whole filter front end the
// way the file worker drives it, measuring what Zoomcone and Hushline do to steady noise from the
// side and from straight ahead, to speech from straight ahead, and to the two together.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"
#include "tools/scene/SceneSignals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 11025;
constexpr int kBlockFrames = 1024;  // one 4096-byte block of 16-bit stereo
constexpr int kBlockBytes = 4 * kBlockFrames;
// The banks at this rate (M = 64, N = 8) delay by 2M, less the N samples of the zero block that
// the analysis bank starts with and the first synthesised block drops: 120 samples.
constexpr int kBankDelay = 2 * 64 - 8;
// Broadside pair: microphones 15 cm apart, sound at 343 m/s.
constexpr double kSpacing = 0.15;
constexpr double kSpeedOfSound = 343.0;
constexpr double kSideDegrees = 60.0;

// 216 blocks: just over 20 seconds.
constexpr int kSceneFrames = 216 * kBlockFrames;
constexpr int kLastFiveSeconds = 5 * kRate;
constexpr int kAdaptSeconds = 10;

// How much later a source at dDegrees from straight ahead reaches the second microphone.
double SideDelaySamples(double dDegrees) {
    return kSpacing * std::sin(dDegrees * kPi / 180.0) / kSpeedOfSound * kRate;
}

struct Microphones {
    std::vector<double> first;
    std::vector<double> second;
};

// What the two microphones hear of a source from straight ahead (both at once) and one from
// dSideDegrees (the second microphone later). Either source may be empty.
Microphones Record(const std::vector<double>& front, const std::vector<double>& side,
                   double dSideDegrees = kSideDegrees) {
    Microphones mics{std::vector<double>(kSceneFrames, 0.0),
                     std::vector<double>(kSceneFrames, 0.0)};
    if (!side.empty()) {
        mics.first = side;
        mics.second = Delayed(side, SideDelaySamples(dSideDegrees));
    }
    for (size_t n = 0; n < front.size(); ++n) {
        mics.first[n] += front[n];
        mics.second[n] += front[n];
    }
    return mics;
}

// Plays the recording through the front end as the file worker does: both switches set before the
// first block, every 4096-byte block processed in place, the second sample of each frame played.
std::vector<double> Play(const Microphones& mics, int nZoomcone, int nHushline) {
    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(kRate, 2, 16);
    RequestSwitches(filters, nZoomcone, nHushline);

    std::vector<double> played;
    uint8_t abBlock[kBlockBytes];
    for (int nFrame = 0; nFrame < kSceneFrames; nFrame += kBlockFrames) {
        for (int i = 0; i < kBlockFrames; ++i) {
            const double adPair[2] = {mics.first[nFrame + i], mics.second[nFrame + i]};
            for (int c = 0; c < 2; ++c) {
                const long nValue = std::lround(adPair[c]);
                if (nValue > 32767 || nValue < -32768) {
                    ADD_FAILURE() << "the scene clips at frame " << nFrame + i;
                    return played;
                }
                const uint16_t nBits = static_cast<uint16_t>(static_cast<int16_t>(nValue));
                abBlock[4 * i + 2 * c] = static_cast<uint8_t>(nBits & 0xFF);
                abBlock[4 * i + 2 * c + 1] = static_cast<uint8_t>(nBits >> 8);
            }
        }
        const int nReturned = filters.Process(abBlock, kBlockBytes);
        if (nReturned != kBlockBytes) {
            ADD_FAILURE() << "Process returned " << nReturned << " at frame " << nFrame;
            return played;
        }
        for (int i = 0; i < kBlockFrames; ++i) {
            const uint16_t nBits =
                static_cast<uint16_t>(abBlock[4 * i + 2] | abBlock[4 * i + 3] << 8);
            played.push_back(static_cast<int16_t>(nBits));
        }
    }
    return played;
}

// Mean square of x over [nBegin, nEnd).
double Power(const std::vector<double>& x, int nBegin, int nEnd) {
    double dSum = 0.0;
    for (int n = nBegin; n < nEnd; ++n) {
        dSum += x[n] * x[n];
    }
    return dSum / (nEnd - nBegin);
}

double Decibels(double dRatio) {
    return 10.0 * std::log10(dRatio);
}

// Splits out[n] over [nBegin, nEnd) into g * reference[n - nLag] plus a residual, g chosen by least
// squares, so the residual holds everything that is not the reference: noise and distortion alike.
struct Projection {
    double dGain;
    double dSignalPower;
    double dResidualPower;
    double SnrDb() const { return Decibels(dSignalPower / dResidualPower); }
};

Projection Project(const std::vector<double>& out, const std::vector<double>& reference, int nLag,
                   int nBegin, int nEnd) {
    double dCross = 0.0;
    double dReference = 0.0;
    for (int n = nBegin; n < nEnd; ++n) {
        dCross += out[n] * reference[n - nLag];
        dReference += reference[n - nLag] * reference[n - nLag];
    }
    const double dGain = dCross / dReference;
    double dResidual = 0.0;
    for (int n = nBegin; n < nEnd; ++n) {
        const double e = out[n] - dGain * reference[n - nLag];
        dResidual += e * e;
    }
    const double dCount = nEnd - nBegin;
    return {dGain, dGain * dGain * dReference / dCount, dResidual / dCount};
}

// The lag in [0, nMaxLag] at which reference best matches out (largest normalised correlation).
int BestLag(const std::vector<double>& out, const std::vector<double>& reference, int nMaxLag,
            int nBegin, int nEnd) {
    int nBest = 0;
    double dBest = -1.0;
    for (int nLag = 0; nLag <= nMaxLag; ++nLag) {
        const Projection p = Project(out, reference, nLag, nBegin, nEnd);
        const double dShare = p.dSignalPower / (p.dSignalPower + p.dResidualPower);
        if (p.dGain > 0.0 && dShare > dBest) {
            dBest = dShare;
            nBest = nLag;
        }
    }
    return nBest;
}

void Report(const std::string& name, double dValue) {
    testing::Test::RecordProperty(name, std::to_string(dValue));
    std::cout << "[ figure   ] " << name << " = " << dValue << std::endl;
}

// Pink noise as a generator gives it, down to a fraction of a hertz: about half its power lies
// below the front end's DC blocker (about 26 Hz at this rate), which takes it away whenever either
// function is on.
const std::vector<double>& DeepPinkNoise() {
    static const std::vector<double> noise = PinkNoise(kSceneFrames, 7, 2000.0);
    return noise;
}

// The same noise as the microphones record it, through their low cut at 50 Hz: what is taken away
// from it is the functions' own work.
const std::vector<double>& RoomNoise() {
    static const std::vector<double> noise =
        HighPassed(PinkNoise(kSceneFrames, 7, 3500.0), kRate, 50.0);
    return noise;
}

const std::vector<double>& FrontSpeech() {
    static const std::vector<double> speech = SpeechLike(kSceneFrames, kRate, 11, 9000.0);
    return speech;
}

struct SwitchCase {
    std::string name;
    const std::vector<double>& (*pNoise)();
    double dDegrees;  // direction of the noise
    int nZoomcone;
    int nHushline;
    double dLowDb;  // bounds of the measured figure
    double dHighDb;
};

void PrintTo(const SwitchCase& c, std::ostream* pOut) {
    *pOut << c.name;
}

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class NoiseAttenuation : public testing::TestWithParam<SwitchCase> {};

// Steady pink noise alone, 20 seconds: the played channel's power over the last five seconds
// against the second microphone's over the same seconds. From straight ahead the noise is what
// Zoomcone keeps, so what it takes away from the side is owed to the direction alone.
TEST_P(NoiseAttenuation, SettlesWithinBounds) {
    const SwitchCase& c = GetParam();
    const Microphones mics = Record({}, c.pNoise(), c.dDegrees);
    const std::vector<double> played = Play(mics, c.nZoomcone, c.nHushline);
    ASSERT_EQ(played.size(), mics.second.size());

    const double dAttenuation =
        Decibels(Power(mics.second, kSceneFrames - kLastFiveSeconds, kSceneFrames) /
                 Power(played, kSceneFrames - kLastFiveSeconds, kSceneFrames));
    Report("noise_attenuation_db_" + c.name, dAttenuation);
    EXPECT_GE(dAttenuation, c.dLowDb);
    EXPECT_LE(dAttenuation, c.dHighDb);
}

// The room noise rows show the functions' own work. The deep pink rows carry what the DC blocker
// takes from the noise below 30 Hz as well, as their row from straight ahead shows.
INSTANTIATE_TEST_SUITE_P(
    Switches, NoiseAttenuation,
    testing::Values(
        SwitchCase{"ZoomconeOnly", RoomNoise, kSideDegrees, 1, 0, 2.5, 6.0},
        SwitchCase{"HushlineOnly", RoomNoise, kSideDegrees, 0, 1, 11.0, 15.0},
        SwitchCase{"Both", RoomNoise, kSideDegrees, 1, 1, 14.0, 20.0},
        SwitchCase{"ZoomconeOnlyNoiseAhead", RoomNoise, 0.0, 1, 0, -1.0, 1.0},
        SwitchCase{"DeepPinkZoomconeOnly", DeepPinkNoise, kSideDegrees, 1, 0, 4.0, 10.0},
        SwitchCase{"DeepPinkHushlineOnly", DeepPinkNoise, kSideDegrees, 0, 1, 12.0, 20.0},
        SwitchCase{"DeepPinkBoth", DeepPinkNoise, kSideDegrees, 1, 1, 15.0, 24.0},
        SwitchCase{"DeepPinkZoomconeOnlyNoiseAhead", DeepPinkNoise, 0.0, 1, 0, 3.0, 7.0}),
    CaseName<SwitchCase>);

// Speech from straight ahead alone reaches both microphones equally, so the reference bands are
// silent and Zoomcone must pass the speech, only delayed by the banks.
TEST(FrontSpeech, PassesZoomconeAtItsLevelDelayedByTheBanks) {
    const Microphones mics = Record(FrontSpeech(), {});
    const std::vector<double> played = Play(mics, 1, 0);
    ASSERT_EQ(played.size(), mics.second.size());

    const int nBegin = kRate;
    const int nLag = BestLag(played, mics.second, 2 * kBankDelay, nBegin, kSceneFrames);
    const Projection p = Project(played, mics.second, nLag, nBegin, kSceneFrames);
    const double dLevelDb = Decibels(Power(played, nBegin, kSceneFrames) /
                                     Power(mics.second, nBegin - nLag, kSceneFrames - nLag));
    const double dCorrelation = std::sqrt(p.dSignalPower / (p.dSignalPower + p.dResidualPower));
    Report("front_speech_lag", nLag);
    Report("front_speech_level_db", dLevelDb);
    Report("front_speech_correlation", dCorrelation);
    EXPECT_EQ(nLag, kBankDelay);
    EXPECT_LT(std::fabs(dLevelDb), 1.0);
    EXPECT_GT(dCorrelation, 0.98);
}

struct MixtureCase {
    std::string name;
    int nZoomcone;
    int nHushline;
    double dLowSnrGainDb;  // bounds of the improvement of the signal-to-noise ratio
    double dHighSnrGainDb;
    double dLowSpeechDb;  // least level of the speech in the played channel
};

void PrintTo(const MixtureCase& c, std::ostream* pOut) {
    *pOut << c.name;
}

class SpeechInSideNoise : public testing::TestWithParam<MixtureCase> {};

// Speech from straight ahead in pink noise from 60 degrees. Both signal-to-noise ratios come from
// the same split: the channel is projected by least squares onto the clean speech (the played one
// at the banks' delay), and whatever the projection leaves is counted as noise, distortion of the
// speech included. Measured after ten seconds of adaptation.
TEST_P(SpeechInSideNoise, ImprovesTheSignalToNoiseRatioAndKeepsTheSpeech) {
    const MixtureCase& c = GetParam();
    const Microphones mics = Record(FrontSpeech(), RoomNoise());
    const std::vector<double> played = Play(mics, c.nZoomcone, c.nHushline);
    ASSERT_EQ(played.size(), mics.second.size());

    const int nBegin = kAdaptSeconds * kRate;
    const double dInputSnr = Project(mics.second, FrontSpeech(), 0, nBegin, kSceneFrames).SnrDb();
    const Projection output = Project(played, FrontSpeech(), kBankDelay, nBegin, kSceneFrames);
    const double dSnrGain = output.SnrDb() - dInputSnr;
    const double dSpeechDb = 20.0 * std::log10(output.dGain);
    Report("mixture_input_snr_db_" + c.name, dInputSnr);
    Report("mixture_output_snr_db_" + c.name, output.SnrDb());
    Report("mixture_snr_gain_db_" + c.name, dSnrGain);
    Report("mixture_speech_level_db_" + c.name, dSpeechDb);
    EXPECT_GE(dSnrGain, c.dLowSnrGainDb);
    EXPECT_LE(dSnrGain, c.dHighSnrGainDb);
    EXPECT_GE(dSpeechDb, c.dLowSpeechDb);
}

// Zoomcone alone cancels only what the reference predicts, so the speech keeps its level; the
// noise reducer's band gains fall on the speech's quieter bands too.
INSTANTIATE_TEST_SUITE_P(Switches, SpeechInSideNoise,
                         testing::Values(MixtureCase{"ZoomconeOnly", 1, 0, 2.0, 8.0, -1.0},
                                         MixtureCase{"HushlineOnly", 0, 1, 2.0, 10.0, -8.0},
                                         MixtureCase{"Both", 1, 1, 6.0, 16.0, -6.0}),
                         CaseName<MixtureCase>);
}  // namespace
