// The beam-former ("Zoomcone"): turns the two microphone channels of the array into one signal
// that keeps sound from straight ahead and cancels noise from the sides. Each channel is split
// into K real sub-bands; in every band the beam (average of the microphones) is freed by an
// adaptive canceller of whatever the reference (their difference) predicts of it; the K band
// outputs are joined again by a synthesis bank whose gain stage is the noise reducer when both
// functions are on. Above 24000 Hz the channels are first decimated and the result interpolated
// back to the input rate.
//
// Owns the two analysis banks, the synthesis bank, one canceller and five band queues per band,
// the synthesis and work buffers, the overflow queue and the three decimators. Built and run by
// one thread; after Init it allocates only when a larger block than before arrives.
#pragma once

#include "filterbank/CRecom.h"
#include "filterbank/CSplit.h"
#include "filters/CAdapt.h"
#include "filters/CDecimate.h"
#include "filters/common/CFloatQueue.h"
#include "platform/BaseTypes.h"

class CMultibandQMTR {
public:
    // Each band queue takes one block's worth of band values: 513 + slack = 517.
    static constexpr int kBandQueueSize = 513;
    static constexpr int kOverflowSize = 4096;
    // Pending output values at the start of a call from which a growing backlog is reported.
    static constexpr int kOverflowWarning = 16;

    CMultibandQMTR();
    CMultibandQMTR(const CMultibandQMTR&) = delete;
    CMultibandQMTR& operator=(const CMultibandQMTR&) = delete;
    virtual ~CMultibandQMTR();

    // Builds the chain for nRate Hz, or restarts it in place when the rate is unchanged: queues
    // emptied, cancellers back to priming, banks rebuilt (so their start-up drop repeats).
    void Init(int nRate);
    // Switches the synthesis bank's noise-reduction gain stage.
    void SetNoiseReduction(BOOL bOn);
    // Beam-forms n floats of interleaved stereo at pfIn (modified when decimating) into at most
    // nOutMax mono floats at pfOut; returns the number written. The rest waits for the next call.
    int Process(float* pfIn, int n, float* pfOut, int nOutMax);
    // Sets the canceller path of every band (SSE or scalar), for comparing the two.
    void SetVectorPath(BOOL bUseSSE);
    void Release();

    BOOL m_bDecimating;
    BOOL m_bFirstBlock;
    BOOL m_bNoiseReduction;
    int m_K;
    int m_N;
    int m_M;
    int m_nWorkSize;
    int m_nRate;
    float* m_pfWork;
    float* m_pfSynth;
    CFloatQueue m_Overflow;
    CFloatQueue** m_ppBeam;
    CFloatQueue** m_ppRef;
    CFloatQueue** m_ppOut;
    CFloatQueue** m_ppLeft;
    CFloatQueue** m_ppRight;
    CAdapt** m_ppAdapt;
    CRecom* m_pRecom;
    CSplit* m_pSplitLeft;
    CSplit* m_pSplitRight;
    CDecimate m_DecLeft;
    CDecimate m_DecRight;
    CDecimate m_Interp;

private:
    // Runs the banks and cancellers over n interleaved floats, writing at most nRoom outputs to
    // pfOut and queueing the rest; returns the number written.
    int Core(float* pfIn, int n, float* pfOut, int nRoom);
    void BuildBands();
};
