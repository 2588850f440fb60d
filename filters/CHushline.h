// The noise reducer ("Hushline") for one channel of an interleaved float buffer, used when the
// beam-former is off: splits the channel into K real sub-bands and joins them again through the
// synthesis bank with its per-band noise-floor gain stage switched on. Above 24000 Hz the channel
// is decimated on the way in and interpolated back on the way out.
//
// Owns both banks, the K band queues between them, the synthesis and work buffers, the overflow
// queue and the decimator. Built and run by one thread; after Init it allocates only when a
// larger block than before arrives.
#pragma once

#include "filterbank/CRecom.h"
#include "filterbank/CSplit.h"
#include "filters/CDecimate.h"
#include "filters/common/CFloatQueue.h"
#include "platform/BaseTypes.h"

class CHushline {
public:
    // Each band queue holds 512 + slack = 516 values.
    static constexpr int kBandQueueSize = 512;
    static constexpr int kOverflowSize = 4096;

    CHushline();
    CHushline(const CHushline&) = delete;
    CHushline& operator=(const CHushline&) = delete;
    virtual ~CHushline();

    // Builds the chain for nRate Hz, or restarts it when the rate is unchanged: band queues
    // emptied, banks rebuilt (new gain-stage state, the start-up drop again).
    void Init(int nRate);
    // The channel's first float and the floats between two of its samples.
    void SetChannel(int nOffset, int nStride);
    void SetNoiseReduction(BOOL bOn);
    // Processes the channel's samples among n floats at pfIn (modified when decimating) into the
    // channel's positions among at most nOutMax floats at pfOut. Returns the floats covered
    // (samples * stride); output that did not fit comes first on the next call.
    int Process(float* pfIn, int n, float* pfOut, int nOutMax);
    void Release();

    int m_K;
    int m_N;
    int m_M;
    int m_nStride;
    int m_nRate;
    int m_nOffset;
    int m_nWorkSize;
    BOOL m_bDecimating;
    BOOL m_bFirstBlock;
    BOOL m_bNoiseReduction;
    CFloatQueue** m_ppBands;
    CFloatQueue m_Overflow;
    float* m_pfSynth;
    float* m_pfWork;
    CRecom* m_pRecom;
    CSplit* m_pSplit;
    CDecimate m_Decimate;

private:
    // Runs both banks over the channel's samples (n floats at the stride) from pfSource, writing
    // at most nRoom floats (at the stride) to pfDest and queueing the rest. Returns the floats
    // written.
    int Core(float* pfSource, int n, float* pfDest, int nRoom);
};
