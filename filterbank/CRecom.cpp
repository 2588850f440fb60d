/*
 * Implements the synthesis bank. Init frees any earlier build, checks the sizes and builds four
 * things: the conjugate rotation rows, the post-twiddles scaled by N^2, the two modulated
 * prototype halves and an overlap line of 2M samples. Recombine then drains the band FIFOs one
 * step at a time. Each step pops one value per band, passes it through the optional CBandGain
 * stage and rotates it by row m_nPhase. It then inverse-transforms the K values, weights them into
 * the overlap line and emits the N samples at its cursor.
 */
#include "filterbank/CRecom.h"

#include <cmath>

#include "filterbank/Prototype.h"
#include "filterbank/RingRun.h"
#include "filters/common/ReportDiagnostic.h"
#include "filters/common/ZeroedAlloc.h"

namespace {

constexpr const char* kNoBuffers = "CRecom - no m_pRecomBuffers";
constexpr const char* kInvalidSizes = "CRecom - invalid m_K, m_N, or m_M";
// The synthesis prototype's sinc is 2K taps wide: cut-off at fs / (2K).
constexpr int kSincDivisorPerBand = 1;

}  // namespace

CRecom::CRecom()
    : m_bGain(FALSE),
      m_pfProtoImNeg(nullptr),
      m_pfProtoRe(nullptr),
      m_ppPreTwiddle(nullptr),
      m_pPostTwiddle(nullptr),
      m_pIfftIn(nullptr),
      m_pIfftOut(nullptr),
      m_pProduct(nullptr),
      m_pRecomBuffers(nullptr),
      m_pOverlap(nullptr),
      m_M(0),
      m_N(0),
      m_K(0),
      m_nTaps(0),
      m_nStride(0),
      m_nBlocks(0),
      m_nPhase(0),
      m_nOrder(-1) {}

CRecom::~CRecom() {
    Release();
}

void CRecom::Init(int nK, int nN, int nM, CFloatQueue** ppBands) {
    Release();
    m_pRecomBuffers = ppBands;
    // Release has already run, so an invalid call also discards a previous valid build.
    // m_pRecomBuffers is kept even then, which is why Recombine's two null checks report different
    // messages.
    if (!AreBankSizesValid(nK, nN, nM)) {
        // Nothing is built: Recombine reports and writes nothing.
        ReportDiagnostic(kInvalidSizes);
        m_K = m_N = m_M = 0;
        return;
    }
    m_K = nK;
    m_N = nN;
    m_M = nM;
    m_nPhase = 0;
    // With K = 16, N = 8, M = 64 this gives 128 taps, 8 blocks of 16 and FFT order 4; M being a
    // multiple of K makes m_nBlocks = 2M / K exact and even.
    m_nStride = 2 * nK;
    m_nTaps = 2 * nM;
    m_nBlocks = m_nTaps / nK;
    m_nOrder = FftOrderOf(nK);

    // The conjugates of the analysis bank's rotations.
    m_ppPreTwiddle = BuildRotationRows(nN, nK, 1.0f);
    m_pPostTwiddle = AllocZeroed<FloatComplex>(nK);
    m_pIfftIn = AllocZeroed<FloatComplex>(nK);
    m_pIfftOut = AllocZeroed<FloatComplex>(nK);
    m_pProduct = AllocZeroed<FloatComplex>(nK);
    m_pfProtoRe = AllocZeroed<float>(m_nTaps);
    m_pfProtoImNeg = AllocZeroed<float>(m_nTaps);
    BuildModulatedPrototype(nK, nM, kSincDivisorPerBand * nK, -1.0f, m_pfProtoRe, m_pfProtoImNeg);
    // The N^2 restores the level that the decimation by N and the inverse transform's 1/K take
    // away.
    const double dScale = static_cast<double>(nN) * nN;
    // Entry r is N^2 e^{j a}, with a the quarter-bin angle of r; for N = 8 every entry has
    // magnitude 64.
    for (int r = 0; r < nK; ++r) {
        const double a = QuarterBinAngle(r, nK);
        m_pPostTwiddle[r] = {static_cast<float>(dScale * std::cos(a)),
                             static_cast<float>(dScale * std::sin(a))};
    }

    // The line is sized m_nBlocks * K, which equals m_nTaps, the modulus the overlap-add positions
    // are taken in below.
    m_pOverlap = new CFloatBuffer(m_nBlocks * nK);
}

void CRecom::Recombine(float* pOut, int* pnOut) {
    *pnOut = 0;
    if (m_pRecomBuffers == nullptr) {
        ReportDiagnostic(kNoBuffers);
        return;
    }
    if (m_pOverlap == nullptr) {
        ReportDiagnostic(kInvalidSizes);
        return;
    }
    float* const pfLine = m_pOverlap->m_pfData;
    // The step count is fixed from band 0 at entry and each step writes N floats, so pOut must
    // hold N * nSteps: 16 steps at N = 8 write 128.
    const int nSteps = m_pRecomBuffers[0]->Count();
    for (int nStep = 0; nStep < nSteps; ++nStep) {
        const FloatComplex* pRotation = m_ppPreTwiddle[m_nPhase];
        // A band whose FIFO ran dry reuses the value the band before it ended with.
        float v = 0.0f;
        for (int k = 0; k < m_K; ++k) {
            CFloatQueue* pBand = m_pRecomBuffers[k];
            if (!pBand->IsEmpty()) {
                v = pBand->Pop();
            }
            // Apply needs band 0 first in each step, which the rising k keeps; a reused value
            // still passes through its own band's gain.
            if (m_bGain) {
                v = m_Gain.Apply(k, v);
            }
            m_pIfftIn[k] = {v * pRotation[k].re, v * pRotation[k].im};
        }
        m_nPhase = (m_nPhase + 1) % m_N;

        nspcFftNip(m_pIfftIn, m_pIfftOut, m_nOrder, FFT_INVERSE);
        for (int r = 0; r < m_K; ++r) {
            const FloatComplex& a = m_pIfftOut[r];
            const FloatComplex& b = m_pPostTwiddle[r];
            m_pProduct[r] = {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
        }

        // Every tap n = r + bK receives g[n] * Re(j^b Z[r]); positions wrap at the line's end.
        const int nCursor = static_cast<int>(m_pOverlap->m_pfCursor - pfLine);
        // Even blocks need only the real part and odd blocks only the imaginary part, because
        // BuildModulatedPrototype gives even blocks a zero imaginary factor and odd blocks a zero
        // real one.
        for (int b = 0; b < m_nBlocks; ++b) {
            const int nFirst = b * m_K;
            const int nStart = (nCursor + nFirst) % m_nTaps;
            if ((b & 1) == 0) {
                const float* pfTaps = m_pfProtoRe + nFirst;
                ForRingRun(pfLine, m_nTaps, nStart, m_K,
                           [&](int r, float& fSlot) { fSlot += pfTaps[r] * m_pProduct[r].re; });
            } else {
                const float* pfTaps = m_pfProtoImNeg + nFirst;
                ForRingRun(pfLine, m_nTaps, nStart, m_K,
                           [&](int r, float& fSlot) { fSlot -= pfTaps[r] * m_pProduct[r].im; });
            }
        }

        // Each emitted slot is zeroed so that it starts empty when the ring comes round to it
        // again.
        for (int i = 0; i < m_N; ++i) {
            float* pfCursor = m_pOverlap->m_pfCursor;
            *pOut++ = *pfCursor;
            *pfCursor = 0.0f;
            if (++m_pOverlap->m_pfCursor == m_pOverlap->m_pfEnd) {
                m_pOverlap->m_pfCursor = pfLine;
            }
        }
        *pnOut += m_N;
    }
}

void CRecom::EnableGain(BOOL bOn) {
    m_bGain = bOn;
    // The gain state is sized by m_K, so it is allocated only after a successful Init; since
    // Release frees it, each Init makes the next switch-on start afresh.
    if (bOn && m_K > 0) {
        m_Gain.AllocateOnce(m_K);
    }
}

void CRecom::ResetGainTracker(int) {
    m_Gain.ResetTracker();
}

// The rotation rows are freed with the current m_N, so this must run before m_N changes, which is
// why Init calls it first; it also switches the gain stage off.
void CRecom::Release() {
    m_Gain.Free();
    FreeZeroed(m_pfProtoImNeg);
    FreeZeroed(m_pfProtoRe);
    FreeRotationRows(m_ppPreTwiddle, m_N);
    FreeZeroed(m_pPostTwiddle);
    FreeZeroed(m_pIfftIn);
    FreeZeroed(m_pIfftOut);
    FreeZeroed(m_pProduct);
    delete m_pOverlap;
    m_pOverlap = nullptr;
    m_bGain = FALSE;
}
