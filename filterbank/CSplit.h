// The analysis filter bank: splits one channel of float samples into K real sub-bands, each
// decimated by the hop N. A DFT-modulated polyphase bank with a windowed-sinc prototype of 2M + 1
// taps, shifted by a quarter of a bin so that the K real bands tile 0 .. fs/2 in equal slices.
// Every N input samples it appends one value to each of K caller-owned band FIFOs.
//
// Owns its delay line, prototype halves, twiddle tables, FFT buffers and the optional gain stage;
// the band FIFOs belong to the caller. Built and run by one thread.
#pragma once

#include "filterbank/CBandGain.h"
#include "filterbank/fft/NspFft.h"
#include "filters/common/CFloatBuffer.h"
#include "filters/common/CFloatQueue.h"
#include "platform/BaseTypes.h"

class CSplit {
public:
    // The gain value each band is scaled by before it is queued.
    static constexpr float kBandScale = 8.0f;

    CSplit();
    CSplit(const CSplit&) = delete;
    CSplit& operator=(const CSplit&) = delete;
    virtual ~CSplit();

    // (Re)builds the bank for K bands, hop N and half-prototype M, appending to the K FIFOs of
    // ppBands (which must stay valid). Runs one block on the zeroed delay line, so every FIFO
    // receives one 0.0 and the phase is 1. Sizes the bank cannot be built with are reported and
    // leave the bank inert.
    void Init(int nK, int nN, int nM, CFloatQueue** ppBands, BOOL bGain);
    // Takes samples from *ppIn, nStep floats apart, while *pnRemaining (counted in floats) is
    // positive and band 0's FIFO has room, running a block every N samples. Advances both in
    // place; a partial hop is completed by the next call. TRUE when band 0's FIFO holds a value.
    BOOL Split(float** ppIn, int* pnRemaining, int nStep);
    // Computes one block from the delay line into the FIFOs; returns 1.
    int ProcessBlock();
    void EnableGain(BOOL bOn);
    // Restarts the gain stage's tracking window; the rate is not needed.
    void ResetGainTracker(int nRate);
    // Frees everything owned and the FFT tables of this order.
    void Release();

    BOOL m_bGain;
    CFloatBuffer* m_pDelay;
    CFloatQueue** m_ppBands;
    FloatComplex* m_pFftBuf;
    FloatComplex* m_pPoly;
    FloatComplex* m_pPreTwiddle;
    FloatComplex** m_ppPostTwiddle;
    float* m_pfProtoIm;
    float* m_pfProtoRe;
    // Polyphase sums of the current block, real parts then imaginary parts, in double.
    double* m_pdSums;
    int m_nBlocks;
    int m_nPhase;
    int m_nOrder;
    int m_nTaps;
    int m_M;
    int m_N;
    int m_K;
    int m_nStride;
    int m_nCountdown;
    CBandGain m_Gain;
};
