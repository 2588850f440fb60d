// The tables that the analysis and synthesis banks share: the Hann window of their windowed-sinc
// prototypes, the normalised prototype itself, the (-j)^b modulation of its blocks and the
// phase-dependent band rotation.
#pragma once

#include "filterbank/fft/NspFft.h"

// pi as the banks use it for their sinc: the nearest float.
constexpr float kPrototypePi = 3.1415927f;

// Value n (0 .. nLength-1) of the Hann window of nLength + 2 points without its two zero end
// points, rounded to float: symmetric, 1.0 in the middle, summing to (nLength + 1) / 2.
float PrototypeWindow(int n, int nLength);

// Fills pfTaps[0 .. 2M] with the windowed sinc sin(x)/x, x = pi * i / nSincDivisor for
// i = -M .. M, normalised so that the 2M + 1 taps sum to 1.
void BuildPrototype(int nM, int nSincDivisor, float* pfTaps);

// The modulated halves of a bank's prototype (BuildPrototype with nSincDivisor): for block b and
// r = 0 .. K-1, tap n = bK + r, pfRe[n] = c p[n] and pfIm[n] = fImSign s p[n], where (c, s) is
// (-j)^b: (1, 0), (0, -1), (-1, 0), (0, 1), repeating. Fills taps 0 .. 2M-1; tap 2M counts only
// in the normalisation.
void BuildModulatedPrototype(int nK, int nM, int nSincDivisor, float fImSign, float* pfRe,
                             float* pfIm);

// The band rotation angle of phase q (0 .. N-1) and band k of a bank of K bands and hop N:
// q * N * (2 pi (k + 0.25) / K - pi / K), that is 2 pi q N (k - 0.25) / K.
double BandRotationAngle(int q, int nN, int k, int nK);

// The quarter-bin shift of sample r in a K-point block: (2 pi / K) * r * 0.25.
double QuarterBinAngle(int r, int nK);

// N rows of K band rotations cos a + fSinSign j sin a, a = BandRotationAngle(q, N, k, K), from
// the zero-filling allocator; FreeRotationRows frees them.
FloatComplex** BuildRotationRows(int nN, int nK, float fSinSign);
void FreeRotationRows(FloatComplex**& ppRows, int nRows);

// floor(log2 K) for the FFT order; -1 for K < 1.
int FftOrderOf(int nK);

// Sizes a bank can be built with: K >= 2 a power of two, N >= 1, M >= 1 with K dividing M.
bool AreBankSizesValid(int nK, int nN, int nM);
