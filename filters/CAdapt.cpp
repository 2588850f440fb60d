/*
 * Runs one band's canceller sample by sample between three queues. Process hands pairs to Prime
 * until priming is complete; Prime sums absolute beam and reference values into starting levels
 * and passes the beam through. After that, each pair is pushed into the reference history, judged
 * by Detect and filtered by FilterOutput, and the resulting error goes to the output queue. While
 * Detect allows adaptation, adapting samples alternate between StartUpdate and CompleteUpdate, and
 * only CompleteUpdate moves the coefficients. On the SSE path, Process calls FillSpare on the
 * history before each filter pass.
 */
#include "filters/CAdapt.h"

#include <xmmintrin.h>

#include <climits>
#include <cmath>

#include "filters/common/CCpuFeatures.h"
#include "filters/common/ReportDiagnostic.h"

namespace {

// The step per tap is kStepScale / m_CoSize: 200 taps give mu = 0.0001125 and 2mu = 0.000225.
constexpr float kStepScale = 0.0225f;
constexpr float kMinimumStart = 32767.0f;
// The smallest error level the normaliser divides by: an eighth of one 16-bit step in a band.
constexpr float kMinErrLevel = 1.0f;

// Filter length by distance from the nearer band edge (1 = an outermost band), in groups of two
// bands for 16 bands and of four for 32.
constexpr int kLength16[] = {200, 160, 80, 40};
constexpr int kLength32[] = {100, 80, 40, 20};

// Counts bands from the nearer edge and clamps the group to 0..3. With 16 bands, band 8 gives (8 -
// 1) / 2 = 3 and a length of 40, and band 9 is also 8 from the edge. With 32 bands, band 5 gives 1
// and a length of 80. Any nBands other than 16 uses the 32-band table.
int FilterLength(int nBand, int nBands) {
    const int nFromEdge = nBand < nBands + 1 - nBand ? nBand : nBands + 1 - nBand;
    const int nGroup = (nFromEdge - 1) / (nBands == 16 ? 2 : 4);
    const int nIndex = nGroup < 0 ? 0 : (nGroup > 3 ? 3 : nGroup);
    return nBands == 16 ? kLength16[nIndex] : kLength32[nIndex];
}

// The detector asks more of the reference in the low bands, where speech from the front leaks
// into the difference of the microphones most.
float ReferenceRatio(int nBand, int nBands) {
    // The ratio scales the beam envelope in the adapt test, so a smaller ratio lets the band adapt
    // with a weaker reference. Band 2 adapts once the reference envelope passes 0.75 of the beam
    // envelope. Band 3 and the two bands just below the top need half.
    if (nBand == 2) {
        return 0.75f;
    }
    const bool bHalf = nBands == 32 ? (nBand == 3 || nBand == 30 || nBand == 31)
                                    : (nBand == 3 || nBand == 14 || nBand == 15);
    return bHalf ? 0.5f : 1.0f;
}

void Zero(CFloatArray& array) {
    for (int k = 0; k < array.m_nSize; ++k) {
        array.m_pfData[k] = 0.0f;
    }
}

}  // namespace

CAdapt::CAdapt(int nInitialLength)
    : m_bPriming(TRUE),
      m_nUpdatePhase(0),
      m_bFrozen(FALSE),
      m_bUseSSE(CCpuFeatures().HasSSE()),
      m_CoSize(nInitialLength),
      m_nBand(0),
      m_nPrimed(0),
      m_nDecisions(0),
      m_fBeamSum(0.0f),
      m_fRefSum(0.0f),
      m_bAdapt(FALSE),
      m_fMu(0.0f),
      m_f2Mu(0.0f),
      m_fErrLevel(0.0f),
      m_fBeamLevel(0.0f),
      m_fRefLevel(0.0f),
      m_fNormaliser(0.0f),
      m_fRef(0.0f),
      m_fBeam(0.0f),
      m_err1(0.0f),
      m_pOutQueue(nullptr),
      m_pBeamQueue(nullptr),
      m_pRefQueue(nullptr),
      m_fEnvelope{0.0f, 0.0f},
      m_fNoiseFloor(0.0f),
      m_fMinA(kMinimumStart),
      m_fMinB(kMinimumStart),
      m_nWindow(0),
      m_fRefRatio(1.0f) {}

CAdapt::~CAdapt() = default;

void CAdapt::Init(CFloatQueue* pBeam, CFloatQueue* pRef, CFloatQueue* pOut, int nBand, int nBands) {
    if (m_pBeamQueue != nullptr) {
        ReportDiagnostic("CAdapt - shouldn't init twice");
    }
    m_pBeamQueue = pBeam;
    m_pRefQueue = pRef;
    m_pOutQueue = pOut;
    m_nBand = nBand;
    m_CoSize = FilterLength(nBand, nBands);
    // The SSE loops step by four with no remainder loop, so they rely on this; every table length
    // passes.
    if (m_CoSize % 4 != 0) {
        ReportDiagnostic("CAdapt - m_CoSize not a multiple of 4");
    }
    m_fMu = kStepScale / static_cast<float>(m_CoSize);
    m_f2Mu = 2.0f * m_fMu;
    m_Coef.Resize(m_CoSize);
    m_Update.Resize(m_CoSize);
    m_History.Resize(m_CoSize);
    m_nWindow = 0;
    m_fEnvelope[0] = m_fEnvelope[1] = 0.0f;
    m_fNoiseFloor = 0.0f;
    m_fMinA = m_fMinB = kMinimumStart;
    m_fRefRatio = ReferenceRatio(nBand, nBands);
}

// Priming runs again on the next Process and replaces the three levels from fresh sums. Setting
// m_nDecisions to 0 makes the noise floor snap to the envelope for ten more calls.
void CAdapt::Reset() {
    m_bPriming = TRUE;
    m_nUpdatePhase = 0;
    m_bFrozen = FALSE;
    m_fNormaliser = 0.0f;
    m_nPrimed = 0;
    m_fBeamSum = m_fRefSum = 0.0f;
    m_nDecisions = 0;
    Zero(m_Coef);
    Zero(m_Update);
    m_History.Rewind();
}

void CAdapt::Detect() {
    const float fEnvBeam = 0.9f * m_fEnvelope[0] + 0.1f * std::fabs(m_fBeam);
    m_fEnvelope[0] = fEnvBeam;
    // The count wraps after 1001 calls. At the wrap, A takes B's minimum over the finished window
    // and B restarts at the current envelope. After the first wrap, A therefore covers the last
    // full window plus the current one.
    if (++m_nWindow > kMinimumWindow) {
        m_nWindow = 0;
    }
    if (m_nWindow == 0) {
        m_fMinA = m_fMinB;
        m_fMinB = fEnvBeam;
    } else {
        m_fMinA = fEnvBeam < m_fMinA ? fEnvBeam : m_fMinA;
        m_fMinB = fEnvBeam < m_fMinB ? fEnvBeam : m_fMinB;
    }
    // The floor follows the envelope only while the envelope is near the recent minimum.
    if (m_fMinA > 0.5f * fEnvBeam) {
        m_fNoiseFloor = 0.995f * m_fNoiseFloor + 0.005f * fEnvBeam;
    }
    // For the first ten decisions the floor is the envelope itself, seeding it from the opening
    // samples.
    if (m_nDecisions < 10) {
        m_fNoiseFloor = fEnvBeam;
    }
    m_fEnvelope[1] = 0.9f * m_fEnvelope[1] + 0.1f * std::fabs(m_fRef);
    // Example with ratio 1 and a floor of 100: a beam envelope of 150 with a reference envelope of
    // 160 adapts. A beam envelope of 250 exceeds twice the floor and does not.
    m_bAdapt = fEnvBeam < 2.0f * m_fNoiseFloor && fEnvBeam * m_fRefRatio < m_fEnvelope[1];
    if (m_nDecisions < INT_MAX) {
        ++m_nDecisions;
    }
}

bool CAdapt::Prime() {
    int n = m_pBeamQueue->Count();
    // Takes no more than the beam queue holds and no more than priming still needs. A missing
    // reference reuses the previous m_fRef.
    if (n > kPrimingPairs - m_nPrimed) {
        n = kPrimingPairs - m_nPrimed;
    }
    for (int k = 0; k < n; ++k) {
        if (!m_pBeamQueue->IsEmpty()) {
            m_fBeam = m_pBeamQueue->Pop();
        }
        m_fBeamSum += std::fabs(m_fBeam);
        if (!m_pRefQueue->IsEmpty()) {
            m_fRef = m_pRefQueue->Pop();
        }
        m_History.Push(m_fRef);
        m_fRefSum += std::fabs(m_fRef);
        Detect();
        // Only the first kPrimingPairs - 1 beams are passed on. The last pair stays in m_fBeam,
        // m_fRef and the history for Process to filter.
        if (m_nPrimed + k < kPrimingPairs - 1) {
            m_pOutQueue->Push(m_fBeam);
        }
    }
    m_nPrimed += n;
    if (m_nPrimed < kPrimingPairs) {
        return false;
    }
    const float fInvPairs = 1.0f / static_cast<float>(kPrimingPairs);
    // Example: a beam sum of 102.5 over 205 pairs gives 0.5, which is raised to 1.0. A zero
    // reference mean becomes 1, so the ratio in Process never divides by zero.
    m_fErrLevel = m_fBeamSum * fInvPairs;
    if (m_fErrLevel < kMinErrLevel) {
        m_fErrLevel = kMinErrLevel;
    }
    m_fBeamLevel = m_fErrLevel;
    m_fRefLevel = m_fRefSum * fInvPairs;
    if (m_fRefLevel == 0.0f) {
        m_fRefLevel = 1.0f;
    }
    m_bPriming = FALSE;
    return true;
}

float CAdapt::FilterOutput() const {
    const float* pfW = m_Coef.m_pfData;
    const float* pfH = m_History.Newest();
    const int nLength = m_CoSize;
    // Coefficient k meets the k-th newest reference. The SSE path loads four history values per
    // step and adds its lanes from 3 down to 0, so its rounding differs from the scalar sum.
    if (m_bUseSSE) {
        __m128 vSum = _mm_setzero_ps();
        for (int k = 0; k < nLength; k += 4) {
            vSum = _mm_add_ps(vSum, _mm_mul_ps(_mm_loadu_ps(pfW + k), _mm_loadu_ps(pfH)));
            pfH = m_History.NextGroup(pfH);
        }
        alignas(16) float afLane[4];
        _mm_store_ps(afLane, vSum);
        return afLane[3] + afLane[2] + afLane[1] + afLane[0];
    }
    float fSum = 0.0f;
    for (int k = 0; k < nLength; ++k) {
        fSum += pfW[k] * *pfH;
        pfH = m_History.Next(pfH);
    }
    return fSum;
}

void CAdapt::StartUpdate(float g) {
    float* pfU = m_Update.m_pfData;
    const float* pfH = m_History.Newest();
    const int nLength = m_CoSize;
    if (m_bUseSSE) {
        const __m128 vG = _mm_set1_ps(g);
        for (int k = 0; k < nLength; k += 4) {
            _mm_storeu_ps(pfU + k, _mm_mul_ps(vG, _mm_loadu_ps(pfH)));
            pfH = m_History.NextGroup(pfH);
        }
        return;
    }
    for (int k = 0; k < nLength; ++k) {
        pfU[k] = g * *pfH;
        pfH = m_History.Next(pfH);
    }
}

// Adds this sample's g * h to the vector StartUpdate wrote. Each coefficient then moves by 2mu
// times that sum, once per two adapting samples.
void CAdapt::CompleteUpdate(float g) {
    float* pfU = m_Update.m_pfData;
    float* pfW = m_Coef.m_pfData;
    const float* pfH = m_History.Newest();
    const int nLength = m_CoSize;
    if (m_bUseSSE) {
        const __m128 vG = _mm_set1_ps(g);
        const __m128 v2Mu = _mm_set1_ps(m_f2Mu);
        for (int k = 0; k < nLength; k += 4) {
            const __m128 vU = _mm_add_ps(_mm_loadu_ps(pfU + k), _mm_mul_ps(vG, _mm_loadu_ps(pfH)));
            _mm_storeu_ps(pfU + k, vU);
            _mm_storeu_ps(pfW + k, _mm_add_ps(_mm_loadu_ps(pfW + k), _mm_mul_ps(v2Mu, vU)));
            pfH = m_History.NextGroup(pfH);
        }
        return;
    }
    for (int k = 0; k < nLength; ++k) {
        pfU[k] = pfU[k] + g * *pfH;
        pfW[k] = pfW[k] + m_f2Mu * pfU[k];
        pfH = m_History.Next(pfH);
    }
}

void CAdapt::Process() {
    if (m_pBeamQueue == nullptr) {
        return;
    }
    for (;;) {
        if (m_bPriming) {
            if (!Prime()) {
                return;
            }
        } else {
            if (m_pBeamQueue->IsEmpty()) {
                return;
            }
            m_fBeam = m_pBeamQueue->Pop();
            if (m_pRefQueue->IsEmpty()) {
                ReportDiagnostic("CAdapt - EOF on ref before beam");
                return;
            }
            m_fRef = m_pRefQueue->Pop();
            m_History.Push(m_fRef);
            Detect();
        }
        if (m_bUseSSE) {
            m_History.FillSpare();
        }
        const float e = m_fBeam - FilterOutput();
        m_err1 = e;
        if (std::isnan(e)) {
            ReportDiagnostic("CAdapt - m_err1 not a number");
        }
        // The error level decays toward zero in digital silence; dividing by it unbounded would
        // make the first adapting step after the silence infinite and leave the band's
        // coefficients not a number for good. The divisor keeps the floor that priming gives the
        // level.
        const float fRatio = m_fBeamLevel / m_fRefLevel;
        const float fErrLevel = m_fErrLevel < kMinErrLevel ? kMinErrLevel : m_fErrLevel;
        // Example: a beam level of 4 and a reference level of 2 give a ratio of 2. An error level
        // of 0.5 is raised to 1, so the normaliser is 4.
        m_fNormaliser = fRatio * fRatio / fErrLevel;
        if (!m_bAdapt) {
            // Zeroing discards any half-built update. The phase bit is kept, so the next adapting
            // sample may complete with only its own term.
            if (!m_bFrozen) {
                m_bFrozen = TRUE;
                Zero(m_Update);
            }
        } else {
            m_bFrozen = FALSE;
            const float fSign = e > 0.0f ? 1.0f : (e < 0.0f ? -1.0f : 0.0f);
            const float g = fSign * m_fNormaliser;
            m_nUpdatePhase ^= 1;
            if (m_nUpdatePhase == 1) {
                StartUpdate(g);
            } else {
                CompleteUpdate(g);
            }
        }
        // The error level follows every sample. The reference and beam levels move only while
        // adapting, by a thousandth per sample.
        m_fErrLevel = 0.9f * m_fErrLevel + 0.1f * std::fabs(e);
        if (m_bAdapt) {
            m_fRefLevel = 0.999f * m_fRefLevel + 0.001f * std::fabs(m_fRef);
            m_fBeamLevel = 0.999f * m_fBeamLevel + 0.001f * std::fabs(m_fBeam);
        }
        if (m_pOutQueue->IsFull()) {
            return;
        }
        m_pOutQueue->Push(e);
    }
}
