// Brings one channel of an interleaved float buffer down by 2 (input rates above 24000 Hz and
// below 44100 Hz) or by 3 (44100 Hz and above) with a linear-phase low-pass filter, and brings a
// signal back up by the same factor with the filter's polyphase branches. At 24000 Hz and below
// it passes the buffer through untouched.
//
// Owns its coefficients, the two histories (decimation and interpolation run independently) and
// a small buffer for interpolated samples that did not fit into the caller's output.
#pragma once

#include "filters/common/CDelayLine.h"
#include "filters/common/CFloatArray.h"

class CDecimate {
public:
    // Interpolated samples kept for the next call when the caller's output is full.
    static constexpr int kExtraSize = 48;
    // Taps of every polyphase branch, and the length of the interpolation history.
    static constexpr int kBranchTaps = 43;

    CDecimate();
    CDecimate(const CDecimate&) = delete;
    CDecimate& operator=(const CDecimate&) = delete;
    virtual ~CDecimate();

    // Handles the channel at nOffset, nStride floats apart, of a signal at nRate Hz. The same
    // rate again restarts the phase and rewinds the histories in place.
    void Init(int nRate, int nStride, int nOffset);
    // Decimates the channel of the n-float buffer in place: output sample j lands at
    // offset + j * stride. Returns the floats covered (samples * stride); a partial group of
    // input samples carries into the next call.
    int Decimate(float* pfBuffer, int n);
    // Interpolates n floats (at the stride) of pfSource into pfDest, at most nMaxOut floats,
    // samples kept from the last call first. Returns the floats covered.
    int Interpolate(const float* pfSource, int n, float* pfDest, int nMaxOut);

    int m_nFactor;
    int m_nExtra;
    int m_nStride;
    int m_nOffset;
    int m_nRate;
    int m_nPhase;
    float m_fExtra[kExtraSize];
    CFloatArray m_Coef;
    CDelayLine m_DecHistory;
    CDelayLine m_IntHistory;
};
