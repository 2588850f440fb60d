#include "tools/scene/SceneSignals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Uniform values from the generator's raw 32-bit output, so a seed gives the same signal with any
// standard library.
class CUniform {
public:
    explicit CUniform(uint32_t nSeed) : m_Generator(nSeed) {}
    double operator()(double dLow, double dHigh) {
        return dLow + (dHigh - dLow) * (static_cast<double>(m_Generator()) / 4294967296.0);
    }

private:
    std::mt19937 m_Generator;
};

void ScaleToRms(std::vector<double>* px, double dRms) {
    double dSum = 0.0;
    for (double v : *px) {
        dSum += v * v;
    }
    const double dScale = dSum > 0.0 ? dRms / std::sqrt(dSum / px->size()) : 0.0;
    for (double& v : *px) {
        v *= dScale;
    }
}

// Relative strength of a harmonic at dHz: two broad formant-like peaks on a flat floor, fading out
// between 3 and 4 kHz so no harmonic comes near the Nyquist frequency of the lowest rate used.
double SpectralShape(double dHz) {
    constexpr double kFadeStart = 3000.0;
    constexpr double kFadeEnd = 4000.0;
    if (dHz >= kFadeEnd) {
        return 0.0;
    }
    const double d1 = (dHz - 600.0) / 200.0;
    const double d2 = (dHz - 1600.0) / 350.0;
    double dShape = 1.0 + 3.0 * std::exp(-d1 * d1) + 2.0 * std::exp(-d2 * d2);
    if (dHz > kFadeStart) {
        const double c = std::cos(0.5 * kPi * (dHz - kFadeStart) / (kFadeEnd - kFadeStart));
        dShape *= c * c;
    }
    return dShape;
}

// sinc(t) under a Blackman window that reaches zero at |t| = dHalfWidth.
double WindowedSinc(double t, double dHalfWidth) {
    const double u = t / dHalfWidth;
    const double dWindow = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2.0 * kPi * u);
    const double dSinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    return dSinc * dWindow;
}

}  // namespace

std::vector<double> PinkNoise(int nSamples, uint32_t nSeed, double dRms) {
    // Row r is drawn again every 2^r samples (the row of the counter's lowest set bit), so each
    // row covers one octave more of the low frequencies; a white term refreshed every sample
    // fills the top octave. 16 rows reach down to a fraction of a hertz.
    constexpr int kRows = 16;
    CUniform uniform(nSeed);
    double adRows[kRows];
    double dRowSum = 0.0;
    for (double& dRow : adRows) {
        dRow = uniform(-1.0, 1.0);
        dRowSum += dRow;
    }
    std::vector<double> x(nSamples);
    for (int n = 0; n < nSamples; ++n) {
        const uint32_t nCounter = static_cast<uint32_t>(n) + 1;
        int nRow = 0;
        while (nRow < kRows - 1 && (nCounter & (1u << nRow)) == 0) {
            ++nRow;
        }
        const double dNew = uniform(-1.0, 1.0);
        dRowSum += dNew - adRows[nRow];
        adRows[nRow] = dNew;
        x[n] = dRowSum + uniform(-1.0, 1.0);
    }
    ScaleToRms(&x, dRms);
    return x;
}

std::vector<double> HighPassed(const std::vector<double>& x, int nRate, double dCornerHz) {
    // The analogue prototype s^2 / (s^2 + sqrt(2) s + 1) through the bilinear transform, the
    // corner pre-warped so it lands on dCornerHz.
    const double k = std::tan(kPi * dCornerHz / nRate);
    const double dRoot2 = std::sqrt(2.0);
    const double dNorm = 1.0 / (1.0 + dRoot2 * k + k * k);
    const double b0 = dNorm;
    const double b1 = -2.0 * dNorm;
    const double b2 = dNorm;
    const double a1 = 2.0 * (k * k - 1.0) * dNorm;
    const double a2 = (1.0 - dRoot2 * k + k * k) * dNorm;
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

std::vector<double> SpeechLike(int nSamples, int nRate, uint32_t nSeed, double dPeak) {
    CUniform uniform(nSeed);
    auto samples = [nRate](double dSeconds) { return static_cast<int>(dSeconds * nRate); };

    // The schedule: per sample an amplitude envelope and a fundamental frequency. Words of one to
    // four syllables; each syllable a raised-cosine swell with its own pitch glide.
    std::vector<double> envelope(nSamples, 0.0);
    std::vector<double> pitch(nSamples, 150.0);
    int n = samples(0.1);
    while (n < nSamples) {
        const int nSyllables = 1 + static_cast<int>(uniform(0.0, 4.0));
        for (int s = 0; s < nSyllables && n < nSamples; ++s) {
            const int nLength = samples(uniform(0.12, 0.30));
            const double dStart = uniform(110.0, 200.0);
            const double dEnd = std::clamp(dStart + uniform(-40.0, 40.0), 100.0, 220.0);
            const double dLoudness = uniform(0.6, 1.0);
            for (int i = 0; i < nLength && n + i < nSamples; ++i) {
                const double dPos = (i + 0.5) / nLength;
                envelope[n + i] = dLoudness * 0.5 * (1.0 - std::cos(2.0 * kPi * dPos));
                pitch[n + i] = dStart + (dEnd - dStart) * dPos;
            }
            n += nLength + samples(uniform(0.03, 0.08));
        }
        n += samples(uniform(0.2, 0.5));
    }

    // Harmonic synthesis on one running phase, so the glides are free of jumps.
    std::vector<double> x(nSamples, 0.0);
    double dPhase = 0.0;
    for (int i = 0; i < nSamples; ++i) {
        dPhase += 2.0 * kPi * pitch[i] / nRate;
        if (dPhase > 2.0 * kPi) {
            dPhase -= 2.0 * kPi;
        }
        if (envelope[i] == 0.0) {
            continue;
        }
        double dSum = 0.0;
        for (int k = 1; k * pitch[i] < 0.45 * nRate; ++k) {
            dSum += SpectralShape(k * pitch[i]) / k * std::sin(k * dPhase);
        }
        x[i] = envelope[i] * dSum;
    }
    double dMax = 0.0;
    for (double v : x) {
        dMax = std::max(dMax, std::fabs(v));
    }
    for (double& v : x) {
        v *= dPeak / dMax;
    }
    return x;
}

std::vector<double> Delayed(const std::vector<double>& x, double dDelay) {
    // y[n] = x(n - dDelay) = sum over k of x[n - whole - k] * sinc(k - fraction), |k| <= 32.
    constexpr int kHalfTaps = 32;
    const int nWhole = static_cast<int>(std::floor(dDelay));
    const double dFraction = dDelay - nWhole;
    double adTaps[2 * kHalfTaps + 1];
    for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
        adTaps[k + kHalfTaps] = WindowedSinc(k - dFraction, kHalfTaps + 1.0);
    }
    const int nSamples = static_cast<int>(x.size());
    std::vector<double> y(nSamples, 0.0);
    for (int n = 0; n < nSamples; ++n) {
        double dSum = 0.0;
        for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
            const int m = n - nWhole - k;
            if (m >= 0 && m < nSamples) {
                dSum += x[m] * adTaps[k + kHalfTaps];
            }
        }
        y[n] = dSum;
    }
    return y;
}
