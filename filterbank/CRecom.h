// The synthesis filter bank: joins K real sub-band signals, each at 1/N of the output rate, into
// one float signal. Each step takes one value from every band FIFO, runs an inverse K-point FFT,
// shapes the result with a windowed-sinc prototype of 2M + 1 taps and overlap-adds it into a
// line of which N samples are then complete. Built with the same K, N, M as the analysis bank it
// inverts, the pair reproduces the input delayed by 2M samples at a gain of 0.984.
//
// Carries the per-band noise-floor gain stage (Hushline). Owns its tables, buffers, overlap line
// and gain state; the band FIFOs belong to the caller. Built and run by one thread.
#pragma once

#include "filterbank/CBandGain.h"
#include "filterbank/fft/NspFft.h"
#include "filters/common/CFloatBuffer.h"
#include "filters/common/CFloatQueue.h"
#include "platform/BaseTypes.h"

class CRecom {
public:
    CRecom();
    CRecom(const CRecom&) = delete;
    CRecom& operator=(const CRecom&) = delete;
    virtual ~CRecom();

    // (Re)builds the bank for K bands, hop N and half-prototype M reading the K FIFOs of
    // ppBands. The gain stage is off until EnableGain. Sizes the bank cannot be built with are
    // reported and leave the bank inert.
    void Init(int nK, int nN, int nM, CFloatQueue** ppBands);
    // Turns every step that band 0's FIFO holds into N samples at pOut (room for N times that
    // count); *pnOut receives the number written.
    void Recombine(float* pOut, int* pnOut);
    // Switches the gain stage; the first switch-on creates its state, later ones resume it.
    void EnableGain(BOOL bOn);
    // Restarts the gain stage's tracking window; the rate is not needed.
    void ResetGainTracker(int nRate);
    void Release();

    BOOL m_bGain;
    float* m_pfProtoImNeg;
    float* m_pfProtoRe;
    FloatComplex** m_ppPreTwiddle;
    FloatComplex* m_pPostTwiddle;
    FloatComplex* m_pIfftIn;
    FloatComplex* m_pIfftOut;
    FloatComplex* m_pProduct;
    CFloatQueue** m_pRecomBuffers;
    CFloatBuffer* m_pOverlap;
    int m_M;
    int m_N;
    int m_K;
    int m_nTaps;
    int m_nStride;
    int m_nBlocks;
    int m_nPhase;
    int m_nOrder;
    CBandGain m_Gain;
};
