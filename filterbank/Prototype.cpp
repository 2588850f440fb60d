#include "filterbank/Prototype.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

}  // namespace

float PrototypeWindow(int n, int nLength) {
    return static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * (n + 1) / (nLength + 1)));
}

void BuildPrototype(int nM, int nSincDivisor, float* pfTaps) {
    const int nLength = 2 * nM + 1;
    double dSum = 0.0;
    for (int i = -nM; i <= nM; ++i) {
        float fTap = 1.0f;
        if (i != 0) {
            const double x = static_cast<double>(kPrototypePi) * i / nSincDivisor;
            fTap = static_cast<float>(std::sin(x) / x);
        }
        fTap *= PrototypeWindow(nM + i, nLength);
        pfTaps[nM + i] = fTap;
        dSum += fTap;
    }
    const float fSum = static_cast<float>(dSum);
    for (int n = 0; n < nLength; ++n) {
        pfTaps[n] /= fSum;
    }
}

void BlockModulation(int b, float* pfCos, float* pfSin) {
    static const float kCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    static const float kSin[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    *pfCos = kCos[b & 3];
    *pfSin = kSin[b & 3];
}

double BandRotationAngle(int q, int nN, int k, int nK) {
    return static_cast<double>(q) * nN * (kTwoPi * (k + 0.25) / nK - kPi / nK);
}

double QuarterBinAngle(int r, int nK) {
    return kTwoPi / nK * r * 0.25;
}

int FftOrderOf(int nK) {
    if (nK < 1) {
        return -1;
    }
    int nOrder = 0;
    while ((2 << nOrder) <= nK && nOrder < 30) {
        ++nOrder;
    }
    return nOrder;
}

bool AreBankSizesValid(int nK, int nN, int nM) {
    const bool bPowerOfTwo = nK >= 2 && (nK & (nK - 1)) == 0;
    return bPowerOfTwo && nN >= 1 && nM >= 1 && nM % nK == 0;
}
