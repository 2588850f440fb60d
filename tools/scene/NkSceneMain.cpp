// nkscene: writes a simulated recording of the product's two-microphone array in a noisy room, as
// the demonstration plays it: a talker straight ahead, a competing talker and a fan off to the
// sides, and the microphones' own noise, as stereo 16-bit PCM (first channel the first
// microphone). The same seed gives the same file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/common/CWaveWriter.h"
#include "tools/scene/SceneSignals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 11025;
// A broadside pair 15 cm apart; sound travels at 343 m/s.
constexpr double kSpacing = 0.15;
constexpr double kSpeedOfSound = 343.0;
constexpr double kTalkerDegrees = 50.0;
constexpr double kFanDegrees = -70.0;
// Levels on the 16-bit scale: peaks of the two voices, RMS of the fan and of each microphone's
// own noise.
constexpr double kFrontPeak = 7000.0;
constexpr double kTalkerPeak = 5000.0;
constexpr double kFanRms = 1500.0;
constexpr double kSelfNoiseRms = 15.0;
constexpr double kFanLowCutHz = 50.0;
// The competing talker speaks in these stretches (seconds, as fractions of the recording); in the
// silent ones between the cancellers can adapt to the fan alone.
constexpr double kTalkerStretches[][2] = {{0.25, 0.45}, {0.65, 0.85}};

constexpr const char* kUsage = "usage: nkscene OUT.wav [--seconds S] [--seed N]\n";
constexpr const char* kHelp =
    "\n"
    "Writes OUT.wav, a simulated recording of the two-microphone array at 11025 Hz, stereo 16-bit\n"
    "PCM, first channel the first microphone: a voiced talker straight ahead (the same on both\n"
    "microphones), a competing talker from 50 degrees who is silent at times, a fan from -70\n"
    "degrees and each microphone's own noise. The microphones are a broadside pair 15 cm apart;\n"
    "a source off to the side reaches one microphone later by a fraction of a sample.\n"
    "\n"
    "  --seconds S   length, 1 to 3600 seconds (default 30)\n"
    "  --seed N      the scene's seed (default 1); the same seed gives the same file\n"
    "  -h, --help    this text\n"
    "\n"
    "The file is written to a temporary file beside OUT and renamed into place when complete.\n"
    "Exit status: 0 done, 1 failure, 2 wrong arguments.\n";

int Usage(const std::string& sWhy) {
    std::fprintf(stderr, "nkscene: %s\n%s", sWhy.c_str(), kUsage);
    return 2;
}

bool ParseNumber(const char* psz, double dMin, double dMax, double* pd) {
    char* pEnd = nullptr;
    const double d = std::strtod(psz, &pEnd);
    if (pEnd == psz || *pEnd != '\0' || !(d >= dMin && d <= dMax)) {
        return false;
    }
    *pd = d;
    return true;
}

// Samples by which the microphone away from a source at dDegrees hears it later.
double ArrayDelay(double dDegrees) {
    return kSpacing * std::sin(std::fabs(dDegrees) * kPi / 180.0) / kSpeedOfSound * kRate;
}

// Adds a source at dDegrees to both microphones: positive angles reach the first microphone
// first, negative ones the second.
void AddSource(const std::vector<double>& source, double dDegrees, std::vector<double>* pFirst,
               std::vector<double>* pSecond) {
    const std::vector<double> late = Delayed(source, ArrayDelay(dDegrees));
    const std::vector<double>& near = dDegrees >= 0.0 ? source : late;
    const std::vector<double>& far = dDegrees >= 0.0 ? late : source;
    for (size_t i = 0; i < source.size(); ++i) {
        (*pFirst)[i] += near[i];
        (*pSecond)[i] += far[i];
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string sOut;
    double dSeconds = 30.0;
    double dSeed = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (sArg == "-h" || sArg == "--help") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (sArg == "--seconds" || sArg == "--seed") {
            if (i + 1 == argc) {
                return Usage(sArg + " needs a value");
            }
            const bool bSeconds = sArg == "--seconds";
            if (!ParseNumber(argv[++i], bSeconds ? 1.0 : 0.0, bSeconds ? 3600.0 : 4294967295.0,
                             bSeconds ? &dSeconds : &dSeed)) {
                return Usage(std::string("bad value ") + argv[i] + " for " + sArg);
            }
        } else if (sArg.size() > 1 && sArg[0] == '-') {
            return Usage("unknown option " + sArg);
        } else if (sOut.empty()) {
            sOut = sArg;
        } else {
            return Usage("give one output file");
        }
    }
    if (sOut.empty()) {
        return Usage("give the output file");
    }
    const uint32_t nSeed = static_cast<uint32_t>(dSeed);
    const int nSamples = static_cast<int>(dSeconds * kRate);

    std::vector<double> first(static_cast<size_t>(nSamples), 0.0);
    std::vector<double> second(first);
    AddSource(SpeechLike(nSamples, kRate, nSeed, kFrontPeak), 0.0, &first, &second);
    std::vector<double> talker = SpeechLike(nSamples, kRate, nSeed + 1, kTalkerPeak);
    for (int i = 0; i < nSamples; ++i) {
        const double dAt = static_cast<double>(i) / nSamples;
        bool bSpeaking = false;
        for (const auto& stretch : kTalkerStretches) {
            bSpeaking = bSpeaking || (dAt >= stretch[0] && dAt < stretch[1]);
        }
        talker[static_cast<size_t>(i)] *= bSpeaking ? 1.0 : 0.0;
    }
    AddSource(talker, kTalkerDegrees, &first, &second);
    AddSource(HighPassed(PinkNoise(nSamples, nSeed + 2, kFanRms), kRate, kFanLowCutHz), kFanDegrees,
              &first, &second);

    std::mt19937 generator(nSeed + 3);
    std::normal_distribution<double> selfNoise(0.0, kSelfNoiseRms);
    std::vector<int16_t> frames(2 * static_cast<size_t>(nSamples));
    for (size_t i = 0; i < first.size(); ++i) {
        const double adMic[2] = {first[i] + selfNoise(generator), second[i] + selfNoise(generator)};
        for (int c = 0; c < 2; ++c) {
            frames[2 * i + c] = static_cast<int16_t>(
                std::lround(std::fmax(-32768.0, std::fmin(32767.0, adMic[c]))));
        }
    }
    CWaveWriter writer;
    std::string sError;
    if (!writer.Create(sOut, kRate, 2, &sError) ||
        !writer.Write(frames.data(), frames.size(), &sError) || !writer.Commit(&sError)) {
        std::fprintf(stderr, "nkscene: %s\n", sError.c_str());
        return 1;
    }
    std::printf("%s: %.1f s of the two-microphone scene at %d Hz (seed %u)\n", sOut.c_str(),
                dSeconds, kRate, nSeed);
    return 0;
}
