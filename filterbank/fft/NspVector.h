// The two vector routines that serve the transforms.
#pragma once

#include "filterbank/fft/NspFft.h"

// Copies n complex values from src to dst, from the last one down to the first.
void nspcbCopy(const FloatComplex* src, FloatComplex* dst, int n);
// Multiplies dst[0 .. n-1] in place by val.
void nspsbMpy1(float val, float* dst, int n);
