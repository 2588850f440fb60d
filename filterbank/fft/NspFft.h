// The complex single-precision FFT of the filter banks, for power-of-two lengths, with its
// process-wide table cache and argument checks. A failed check reports through nspReportError
// (source file "nspffts.c") and returns without touching the data.
#pragma once

// One complex sample: real part first. Arrays are contiguous pairs (re0, im0, re1, im1, ...).
struct FloatComplex {
    float re;
    float im;
};

// Flag bits of nspcFft and nspcFftNip.
constexpr int FFT_FORWARD = 1;       // kernel e^(-j2pi nk/N), no scaling
constexpr int FFT_INVERSE = 2;       // kernel e^(+j2pi nk/N), scaled by 1/N
constexpr int FFT_INIT = 4;          // build the tables of this order and return
constexpr int FFT_FREE = 8;          // release the tables of this order and return
constexpr int FFT_NO_SCALE = 16;     // with FFT_INVERSE: leave out the 1/N
constexpr int FFT_NO_BITREV = 32;    // no effect; excludes 64 and 128
constexpr int FFT_IN_BITREV = 64;    // the input is in bit-reversed order
constexpr int FFT_OUT_BITREV = 128;  // leave the output in bit-reversed order

// Transforms samps[0 .. 2^order - 1] in place.
void nspcFft(FloatComplex* samps, int order, int flags);
// Transforms inSamps[0 .. 2^order - 1] into outSamps; the input is left unchanged. The same
// array for both is transformed in place.
void nspcFftNip(const FloatComplex* inSamps, FloatComplex* outSamps, int order, int flags);
