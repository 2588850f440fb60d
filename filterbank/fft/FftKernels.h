// The transform itself, for an order whose tables exist: bit-reversal permutations, the
// register-resident kernels of orders 1 to 5, and for longer lengths a 16- or 32-point first
// pass followed by radix-4 decimation-in-time passes. Allocates nothing.
#pragma once

#include "filterbank/fft/FftTables.h"
#include "filterbank/fft/NspFft.h"

struct CFftRequest {
    bool m_bInverse;    // e^(+j...) kernel instead of e^(-j...)
    bool m_bScale;      // multiply the result by 1/N
    bool m_bInBitRev;   // the source is in bit-reversed order
    bool m_bOutBitRev;  // leave the result in bit-reversed order
};

// Transforms 2^order values (order >= 1) from pSrc into pDst; pSrc == pDst transforms in place.
// pSrc is only read.
void FftRun(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst,
            const CFftRequest& request);
