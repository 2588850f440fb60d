// The adaptive noise canceller of one sub-band of the beam-former. It filters the band's
// reference (the difference of the two microphones) with an adaptive FIR filter and subtracts the
// result from the band's beam (their average); the difference is the band's output. A detector
// lets it adapt only while the band holds mainly noise, with a normalised sign-error update that
// is applied every second adapting sample.
//
// Owns its coefficients, update vector and reference history; the three queues belong to the
// beam-former. Built and run by one thread; allocates nothing after Init.
#pragma once

#include "filters/common/CDelayLine.h"
#include "filters/common/CFloatArray.h"
#include "filters/common/CFloatQueue.h"
#include "platform/BaseTypes.h"

class CAdapt {
public:
    // Pairs taken before the filter's output is used: the first 204 pass the beam unchanged.
    static constexpr int kPrimingPairs = 205;
    // Detector calls per hand-over of the beam envelope's running minima.
    static constexpr int kMinimumWindow = 1000;

    explicit CAdapt(int nInitialLength);
    CAdapt(const CAdapt&) = delete;
    CAdapt& operator=(const CAdapt&) = delete;
    virtual ~CAdapt();

    // Attaches the three queues and sizes the filter for band nBand (1-based) of nBands (16 or
    // 32): the outer bands, where side noise carries most energy, get the longest filters.
    void Init(CFloatQueue* pBeam, CFloatQueue* pRef, CFloatQueue* pOut, int nBand, int nBands);
    // Consumes every available beam/reference pair and appends one output per pair.
    void Process();
    // Restarts adaptation from zero coefficients; the detector's tracking and the levels stay.
    void Reset();

    BOOL m_bPriming;
    int m_nUpdatePhase;
    BOOL m_bFrozen;
    // The four-wide SSE path, decided by the processor probe at construction. Both paths give
    // the same output up to float rounding, so tests may switch it.
    BOOL m_bUseSSE;
    int m_CoSize;
    int m_nBand;
    int m_nPrimed;
    int m_nDecisions;
    float m_fBeamSum;
    float m_fRefSum;
    BOOL m_bAdapt;
    float m_fMu;
    float m_f2Mu;
    float m_fErrLevel;
    float m_fBeamLevel;
    float m_fRefLevel;
    float m_fNormaliser;
    float m_fRef;
    float m_fBeam;
    float m_err1;
    CFloatArray m_Coef;
    CFloatArray m_Update;
    CDelayLine m_History;
    CFloatQueue* m_pOutQueue;
    CFloatQueue* m_pBeamQueue;
    CFloatQueue* m_pRefQueue;
    float m_fEnvelope[2];
    float m_fNoiseFloor;
    float m_fMinA;
    float m_fMinB;
    int m_nWindow;
    float m_fRefRatio;

private:
    // Takes up to the rest of the priming pairs; true when priming has just completed and the
    // last pair goes on through the filter.
    bool Prime();
    // Decides from the current pair whether the band holds mainly noise.
    void Detect();
    // The filter output for the current history, and the two halves of the coefficient update.
    float FilterOutput() const;
    void StartUpdate(float g);
    void CompleteUpdate(float g);
};
