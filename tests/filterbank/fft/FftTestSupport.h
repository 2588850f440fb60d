// Shared pieces of the FFT tests: a double-precision O(N^2) DFT reference, the error measure and
// its tolerance, test signals, bit reversal, and a recording error hook.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filterbank/fft/NspError.h"
#include "filterbank/fft/NspFft.h"

using ComplexVector = std::vector<FloatComplex>;
using ReferenceVector = std::vector<std::complex<double>>;

constexpr double kTestTwoPi = 6.283185307179586476925286766559;

// X[k] = scale * sum_n x[n] e^(sign j 2 pi n k / N), in double precision. The exponent n k is
// reduced modulo N first so every rotation comes from one exact table of N angles.
inline ReferenceVector ReferenceDft(const ReferenceVector& x, int nSign, double dScale) {
    const size_t nCount = x.size();
    ReferenceVector rotation(nCount);
    for (size_t m = 0; m < nCount; ++m) {
        rotation[m] = std::polar(
            1.0, nSign * kTestTwoPi * static_cast<double>(m) / static_cast<double>(nCount));
    }
    ReferenceVector y(nCount);
    for (size_t k = 0; k < nCount; ++k) {
        std::complex<double> sum = 0.0;
        size_t m = 0;
        for (size_t n = 0; n < nCount; ++n) {
            sum += x[n] * rotation[m];
            m += k;
            if (m >= nCount) {
                m -= nCount;
            }
        }
        y[k] = sum * dScale;
    }
    return y;
}

inline ReferenceVector ToReference(const ComplexVector& x) {
    ReferenceVector y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = {x[i].re, x[i].im};
    }
    return y;
}

inline double Norm(const ReferenceVector& x) {
    double dSum = 0.0;
    for (const auto& v : x) {
        dSum += std::norm(v);
    }
    return std::sqrt(dSum);
}

// ||actual - expected|| / ||expected||, the 2-norm over all values; NaN when the actual holds a
// NaN, so a NaN never passes a comparison with a tolerance.
inline double RelativeError(const ComplexVector& actual, const ReferenceVector& expected) {
    if (actual.size() != expected.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double dSum = 0.0;
    for (size_t i = 0; i < actual.size(); ++i) {
        dSum += std::norm(std::complex<double>(actual[i].re, actual[i].im) - expected[i]);
    }
    return std::sqrt(dSum) / Norm(expected);
}

// Tolerance of one single-precision transform, relative to the norm of its exact result.
// Every radix-2 level of a power-of-two FFT (log2 N of them, however they are grouped into
// radix-4 passes or codelets) adds a few roundings of relative size eps = 2^-24 to each value:
// one per addition, about 1.5 per complex product and half a unit from each rounded twiddle.
// Those errors add up across levels, so the error norm is bounded by c * log2(N) * eps * ||X||
// with c around 5 in the worst case; random data stays several times below. c = 5 keeps the
// bound honest for any input while a wrong twiddle, sign or index (an error of order 1) fails by
// a factor of 10^6. Order 0 copies exactly; it is held to the one-level bound.
constexpr double kFftEpsilon = 5.9604644775390625e-8;  // 2^-24, float rounding unit
constexpr double kFftErrorPerLevel = 5.0;

inline double TransformTolerance(int nOrder) {
    return kFftErrorPerLevel * kFftEpsilon * (nOrder > 0 ? nOrder : 1);
}

// Random complex values, both parts uniform in [-1, 1], the same for the same seed.
inline ComplexVector RandomSignal(size_t nCount, unsigned nSeed) {
    std::mt19937 engine(nSeed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    ComplexVector x(nCount);
    for (auto& v : x) {
        v.re = dist(engine);
        v.im = dist(engine);
    }
    return x;
}

inline size_t ReverseIndex(size_t nIndex, int nOrder) {
    size_t nReversed = 0;
    for (int b = 0; b < nOrder; ++b) {
        nReversed = (nReversed << 1) | ((nIndex >> b) & 1);
    }
    return nReversed;
}

// y[i] = x[bitrev(i)].
template <typename Vector>
Vector BitReversed(const Vector& x, int nOrder) {
    Vector y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = x[ReverseIndex(i, nOrder)];
    }
    return y;
}

// What a transform with the given flags must produce from the array x of 2^order values.
inline ReferenceVector ExpectedTransform(const ComplexVector& x, int nOrder, int nFlags) {
    const double dCount = static_cast<double>(x.size());
    ReferenceVector natural = ToReference(x);
    if (nFlags & FFT_IN_BITREV) {
        // The array holds the signal in bit-reversed order; the transform is of the signal.
        natural = BitReversed(natural, nOrder);
    }
    ReferenceVector y;
    if (nFlags & FFT_INVERSE) {
        y = ReferenceDft(natural, +1, (nFlags & FFT_NO_SCALE) ? 1.0 : 1.0 / dCount);
    } else {
        y = ReferenceDft(natural, -1, 1.0);
    }
    return (nFlags & FFT_OUT_BITREV) ? BitReversed(y, nOrder) : y;
}

// True when both arrays hold the same bits.
inline bool SameBits(const ComplexVector& a, const ComplexVector& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(FloatComplex)) != 0) {
            return false;
        }
    }
    return true;
}

// One report that reached the error hook.
struct CErrorReport {
    int m_nStatus;
    std::string m_strRoutine;
    std::string m_strMessage;
    std::string m_strFile;
    int m_nLine;
};

// While alive: error mode "return" and a hook that records every report. Restores the previous
// hook and mode when it goes.
class CErrorCapture {
public:
    CErrorCapture()
        : m_pfnPreviousHook(nspSetErrorHook(&CErrorCapture::Record)),
          m_nPreviousMode(nspGetErrorMode()) {
        nspSetErrorMode(NSP_ErrModeReturn);
        Reports().clear();
    }
    ~CErrorCapture() {
        nspSetErrorMode(m_nPreviousMode);
        nspSetErrorHook(m_pfnPreviousHook);
        Reports().clear();
    }
    CErrorCapture(const CErrorCapture&) = delete;
    CErrorCapture& operator=(const CErrorCapture&) = delete;

    static std::vector<CErrorReport>& Reports() {
        static std::vector<CErrorReport> s_reports;
        return s_reports;
    }

private:
    static int Record(int nStatus, const char* pszRoutine, const char* pszMessage,
                      const char* pszFile, int nLine) {
        Reports().push_back({nStatus, pszRoutine, pszMessage, pszFile, nLine});
        return nStatus;
    }

    NspErrorHook m_pfnPreviousHook;
    int m_nPreviousMode;
};
