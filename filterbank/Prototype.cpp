/*
 * Builds the tables that both banks share. These are the Hann-windowed sinc prototype normalised
 * to unit sum, its split into real and imaginary halves under the (-j)^b block pattern, the
 * per-phase band rotation rows and the size check. The scratch prototype and the rotation rows
 * come from the zero-filling allocator and are freed with FreeZeroed.
 */
#include "filterbank/Prototype.h"

#include <cmath>

#include "filters/common/ZeroedAlloc.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

}  // namespace

float PrototypeWindow(int n, int nLength) {
    // Example with nLength = 129 (M = 64): n = 64 gives cos(pi) = -1 and so 1.0, while n = 0 gives
    // a small positive value, so the window zeroes no tap.
    return static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * (n + 1) / (nLength + 1)));
}

void BuildPrototype(int nM, int nSincDivisor, float* pfTaps) {
    const int nLength = 2 * nM + 1;
    double dSum = 0.0;
    for (int i = -nM; i <= nM; ++i) {
        float fTap = 1.0f;
        if (i != 0) {
            // This uses the float pi widened to double rather than kPi; zeros fall at multiples of
            // nSincDivisor, e.g. every 32 taps for the analysis bank with K = 16.
            const double x = static_cast<double>(kPrototypePi) * i / nSincDivisor;
            fTap = static_cast<float>(std::sin(x) / x);
        }
        fTap *= PrototypeWindow(nM + i, nLength);
        pfTaps[nM + i] = fTap;
        dSum += fTap;
    }
    // Dividing by the sum of all 2M + 1 taps gives the prototype unit DC gain.
    const float fSum = static_cast<float>(dSum);
    for (int n = 0; n < nLength; ++n) {
        pfTaps[n] /= fSum;
    }
}

void BuildModulatedPrototype(int nK, int nM, int nSincDivisor, float fImSign, float* pfRe,
                             float* pfIm) {
    static const float kCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    static const float kSin[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    const int nTaps = 2 * nM;
    float* pfPrototype = AllocZeroed<float>(nTaps + 1);
    BuildPrototype(nM, nSincDivisor, pfPrototype);
    for (int n = 0; n < nTaps; ++n) {
        // Example with K = 16: n = 40 is in block 2, so pfRe[40] = -p[40] and pfIm[40] = 0.
        const int b = (n / nK) & 3;
        pfRe[n] = kCos[b] * pfPrototype[n];
        pfIm[n] = fImSign * kSin[b] * pfPrototype[n];
    }
    FreeZeroed(pfPrototype);
}

double BandRotationAngle(int q, int nN, int k, int nK) {
    return static_cast<double>(q) * nN * (kTwoPi * (k + 0.25) / nK - kPi / nK);
}

double QuarterBinAngle(int r, int nK) {
    return kTwoPi / nK * r * 0.25;
}

FloatComplex** BuildRotationRows(int nN, int nK, float fSinSign) {
    FloatComplex** ppRows = AllocZeroed<FloatComplex*>(nN);
    for (int q = 0; q < nN; ++q) {
        ppRows[q] = AllocZeroed<FloatComplex>(nK);
        for (int k = 0; k < nK; ++k) {
            const double a = BandRotationAngle(q, nN, k, nK);
            ppRows[q][k] = {static_cast<float>(std::cos(a)),
                            static_cast<float>(fSinSign * std::sin(a))};
        }
    }
    return ppRows;
}

void FreeRotationRows(FloatComplex**& ppRows, int nRows) {
    if (ppRows == nullptr) {
        return;
    }
    for (int q = 0; q < nRows; ++q) {
        FreeZeroed(ppRows[q]);
    }
    FreeZeroed(ppRows);
}

int FftOrderOf(int nK) {
    if (nK < 1) {
        return -1;
    }
    int nOrder = 0;
    // The nOrder < 30 bound stops the loop before 2 << nOrder would overflow int. For K = 16, the
    // values 2, 4, 8 and 16 pass and 32 fails, giving 4.
    while ((2 << nOrder) <= nK && nOrder < 30) {
        ++nOrder;
    }
    return nOrder;
}

bool AreBankSizesValid(int nK, int nN, int nM) {
    const bool bPowerOfTwo = nK >= 2 && (nK & (nK - 1)) == 0;
    // K = 16 passes because 16 & 15 == 0, while K = 24 fails because 24 & 23 == 16. With K = 16, M
    // = 64 passes and M = 40 does not.
    return bPowerOfTwo && nN >= 1 && nM >= 1 && nM % nK == 0;
}
