// The two linear-phase low-pass filters of the decimator, as constant tables: 86 taps for a
// factor of 2 and 129 taps for a factor of 3, each with a DC gain of 1. Only the first half of
// each is stored; the second half mirrors it.
#pragma once

constexpr int kFactor2Taps = 86;
constexpr int kFactor3Taps = 129;

// Writes the full table of nTaps (kFactor2Taps or kFactor3Taps) coefficients to pfOut.
void ExpandDecimatorTable(int nTaps, float* pfOut);
