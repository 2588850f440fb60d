// The two vector routines that serve the transforms. Both check their arguments and report a
// failed check through nspReportError (source file "nsparith.c") without touching the data.
#pragma once

#include "filterbank/fft/NspFft.h"

// Copies n complex values from src to dst, from the last one down to the first, so a copy to a
// higher address inside the same array is safe.
void nspcbCopy(const FloatComplex* src, FloatComplex* dst, int n);
// Multiplies dst[0 .. n-1] in place by val.
void nspsbMpy1(float val, float* dst, int n);
