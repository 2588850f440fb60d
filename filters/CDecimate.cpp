/*
 * Decimate pushes every input sample into the decimation history and, once per factor samples,
 * writes the full filter sum back into the buffer. Interpolate pushes each input sample into the
 * shorter interpolation history and emits factor outputs, one per polyphase branch of the same
 * coefficients. Both count in floats, so each sample moves pointers and counts by the stride.
 */
#include "filters/CDecimate.h"

#include "filters/DecimatorTables.h"
#include "filters/common/ReportDiagnostic.h"

namespace {

constexpr int kPassThroughLimit = 24000;
constexpr int kFactor3From = 44100;

// Newest-first sum of taps pfCoef[0], pfCoef[nStep], ... against the history.
double HistorySum(const CDelayLine& history, const float* pfCoef, int nStep) {
    double dSum = 0.0;
    const float* pfH = history.Newest();
    for (int k = 0; k < history.m_nLength; ++k) {
        // With nStep equal to the factor this sums one branch. For factor 3 starting at pfCoef +
        // 1, the taps are 1, 4, 7 and so on. Sums run in double.
        dSum += static_cast<double>(pfCoef[k * nStep]) * *pfH;
        pfH = history.Next(pfH);
    }
    return dSum;
}

}  // namespace

CDecimate::CDecimate()
    : m_nFactor(0), m_nExtra(0), m_nStride(1), m_nOffset(0), m_nRate(0), m_nPhase(0), m_fExtra{} {}

CDecimate::~CDecimate() = default;

void CDecimate::Init(int nRate, int nStride, int nOffset) {
    if (nRate <= kPassThroughLimit) {
        m_nRate = 0;
        return;
    }
    m_nStride = nStride;
    m_nOffset = nOffset;
    m_nExtra = 0;
    if (nRate == m_nRate) {
        m_DecHistory.Rewind();
        m_IntHistory.Rewind();
        // The phase counts the input samples still missing before the next output.
        m_nPhase = m_nFactor;
        return;
    }
    m_nRate = nRate;
    m_nFactor = nRate < kFactor3From ? 2 : 3;
    const int nTaps = m_nFactor == 2 ? kFactor2Taps : kFactor3Taps;
    m_Coef.Resize(nTaps);
    ExpandDecimatorTable(nTaps, m_Coef.m_pfData);
    m_DecHistory.Resize(nTaps);
    m_IntHistory.Resize(nTaps / m_nFactor);
    m_nPhase = m_nFactor;
}

int CDecimate::Decimate(float* pfBuffer, int n) {
    if (m_nRate == 0) {
        return n;
    }
    const float* pfSource = pfBuffer + m_nOffset;
    float* pfDest = pfBuffer + m_nOffset;
    int nProduced = 0;
    // The output trails the input, so the filter works in place.
    while (n > 0) {
        // Example with factor 3 and stride 2: n = 12 is six samples, gives two outputs and returns
        // 4. n = 10 leaves the phase at 1 and returns 2.
        while (m_nPhase > 0 && n > 0) {
            m_DecHistory.Push(*pfSource);
            pfSource += m_nStride;
            n -= m_nStride;
            --m_nPhase;
        }
        if (m_nPhase > 0) {
            return nProduced;
        }
        m_nPhase = m_nFactor;
        *pfDest = static_cast<float>(HistorySum(m_DecHistory, m_Coef.m_pfData, 1));
        pfDest += m_nStride;
        nProduced += m_nStride;
    }
    return nProduced;
}

int CDecimate::Interpolate(const float* pfSource, int n, float* pfDest, int nMaxOut) {
    pfSource += m_nOffset;
    pfDest += m_nOffset;
    int nProduced = 0;
    int nDelivered = 0;
    while (nDelivered < m_nExtra && nProduced < nMaxOut) {
        *pfDest = m_fExtra[nDelivered++];
        pfDest += m_nStride;
        nProduced += m_nStride;
    }
    // Carried samples that were not delivered move to the front for the next call.
    for (int i = nDelivered; i < m_nExtra; ++i) {
        m_fExtra[i - nDelivered] = m_fExtra[i];
    }
    m_nExtra -= nDelivered;
    while (n > 0) {
        m_IntHistory.Push(*pfSource);
        pfSource += m_nStride;
        n -= m_nStride;
        for (int p = 0; p < m_nFactor; ++p) {
            const float y = static_cast<float>(
                m_nFactor * HistorySum(m_IntHistory, m_Coef.m_pfData + p, m_nFactor));
            if (nProduced < nMaxOut) {
                *pfDest = y;
                pfDest += m_nStride;
                nProduced += m_nStride;
            } else if (m_nExtra < kExtraSize) {
                m_fExtra[m_nExtra++] = y;
            } else {
                ReportDiagnostic("CDecimate.Interpolate - extra buffer is full");
            }
        }
    }
    return nProduced;
}
