/*
 * Runs the analysis bank. Init builds the forward-FFT tables of order log2 K, the rotation rows,
 * the quarter-bin pre-twiddles, the prototype halves and a delay line of 2M samples, then primes
 * every FIFO with one block. Split copies input into the delay line and calls ProcessBlock each
 * time N new samples have arrived. It stops when band 0's FIFO is full or the input ends, and
 * m_nCountdown carries a partial hop into the next call. ProcessBlock forms K polyphase sums,
 * shifts them by a quarter bin and transforms them, then pushes one rotated, scaled and optionally
 * gained real value per band.
 */
#include "filterbank/CSplit.h"

#include <cmath>

#include "filterbank/Prototype.h"
#include "filterbank/RingRun.h"
#include "filters/common/ReportDiagnostic.h"
#include "filters/common/ZeroedAlloc.h"

namespace {

constexpr const char* kInvalidSizes = "CSplit - invalid m_K, m_N, or m_M";
// The analysis prototype's sinc is 4K taps wide: cut-off at fs / (4K).
constexpr int kSincDivisorPerBand = 2;

}  // namespace

CSplit::CSplit()
    : m_bGain(FALSE),
      m_pDelay(nullptr),
      m_ppBands(nullptr),
      m_pFftBuf(nullptr),
      m_pPoly(nullptr),
      m_pPreTwiddle(nullptr),
      m_ppPostTwiddle(nullptr),
      m_pfProtoIm(nullptr),
      m_pfProtoRe(nullptr),
      m_pdSums(nullptr),
      m_nBlocks(0),
      m_nPhase(0),
      m_nOrder(-1),
      m_nTaps(0),
      m_M(-1),
      m_N(-1),
      m_K(-1),
      m_nStride(-1),
      m_nCountdown(0) {}

CSplit::~CSplit() {
    Release();
}

void CSplit::Init(int nK, int nN, int nM, CFloatQueue** ppBands, BOOL bGain) {
    Release();
    // ppBands is checked here because Split reads m_ppBands[0] whenever the delay line exists.
    if (!AreBankSizesValid(nK, nN, nM) || ppBands == nullptr) {
        // Nothing is built: Split and ProcessBlock report and leave every buffer alone.
        ReportDiagnostic(kInvalidSizes);
        m_K = m_N = m_M = m_nStride = -1;
        return;
    }
    m_M = nM;
    m_ppBands = ppBands;
    m_nStride = 2 * nK;
    m_nTaps = 2 * nM;
    m_K = nK;
    m_N = nN;
    m_nPhase = 0;
    m_nBlocks = m_nTaps / nK;

    m_ppPostTwiddle = BuildRotationRows(nN, nK, -1.0f);
    m_nOrder = FftOrderOf(nK);
    // This FFT_INIT pairs with the FFT_FREE in Release, which runs only while m_nOrder >= 0.
    nspcFft(nullptr, m_nOrder, FFT_INIT);
    m_pFftBuf = AllocZeroed<FloatComplex>(nK);
    m_pPoly = AllocZeroed<FloatComplex>(nK);
    m_pPreTwiddle = AllocZeroed<FloatComplex>(nK);
    m_pdSums = AllocZeroed<double>(2 * nK);
    m_pfProtoRe = AllocZeroed<float>(m_nTaps);
    m_pfProtoIm = AllocZeroed<float>(m_nTaps);
    BuildModulatedPrototype(nK, nM, kSincDivisorPerBand * nK, 1.0f, m_pfProtoRe, m_pfProtoIm);
    for (int r = 0; r < nK; ++r) {
        const double a = QuarterBinAngle(r, nK);
        // The pre-twiddle is e^{-j a}, the conjugate of CRecom's quarter-bin post-twiddle without
        // its N^2 scale.
        m_pPreTwiddle[r] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a))};
    }

    m_pDelay = new CFloatBuffer(m_nTaps);
    // EnableGain follows the assignment of m_K, so bGain = TRUE does allocate. ProcessBlock comes
    // last because it needs every table, the delay line and the gain flag in place.
    EnableGain(bGain);
    ProcessBlock();
}

BOOL CSplit::Split(float** ppIn, int* pnRemaining, int nStep) {
    if (m_pDelay == nullptr) {
        ReportDiagnostic(kInvalidSizes);
        return FALSE;
    }
    CFloatQueue* pBand0 = m_ppBands[0];
    // Example with N = 8 and 20 samples: two blocks run, 4 samples wait in the delay line and
    // m_nCountdown is left at 4, so the next call runs a block after 4 more samples.
    while (!pBand0->IsFull() && *pnRemaining > 0) {
        if (m_nCountdown == 0) {
            m_nCountdown = m_N;
        }
        // *pnRemaining falls by nStep per sample, so it counts floats: with nStep = 2 and 2048
        // floats, 1024 samples of this channel are taken.
        while (*pnRemaining > 0) {
            *m_pDelay->m_pfCursor = **ppIn;
            if (++m_pDelay->m_pfCursor == m_pDelay->m_pfEnd) {
                m_pDelay->m_pfCursor = m_pDelay->m_pfData;
            }
            *ppIn += nStep;
            *pnRemaining -= nStep;
            if (--m_nCountdown == 0) {
                break;
            }
        }
        // The input ran out mid-hop, so no block runs and the countdown keeps the samples still
        // owed.
        if (m_nCountdown != 0) {
            break;
        }
        ProcessBlock();
    }
    return pBand0->Count() > 0 ? TRUE : FALSE;
}

int CSplit::ProcessBlock() {
    // After an invalid Init, m_K is -1 and m_pDelay is null; the call reports and touches no FIFO.
    if (m_K < 1 || m_M < 1 || m_N < 1 || m_pDelay == nullptr) {
        ReportDiagnostic(kInvalidSizes);
        return 1;
    }
    // x[n] is the delay line read from the cursor (the oldest sample) onwards, block by block;
    // even blocks feed the real sums, odd blocks the imaginary ones, each in rising block order.
    float* const pfLine = m_pDelay->m_pfData;
    // The cursor is the next slot to be overwritten, hence the oldest sample, and tap n multiplies
    // the sample n places after it.
    const int nOldest = static_cast<int>(m_pDelay->m_pfCursor - pfLine);
    double* const pdRe = m_pdSums;
    double* const pdIm = m_pdSums + m_K;
    // The sums accumulate in double and are rounded to float only when copied into m_pPoly.
    for (int i = 0; i < 2 * m_K; ++i) {
        m_pdSums[i] = 0.0;
    }
    for (int b = 0; b < m_nBlocks; ++b) {
        const bool bEven = (b & 1) == 0;
        const float* pfTaps = (bEven ? m_pfProtoRe : m_pfProtoIm) + b * m_K;
        double* pdSum = bEven ? pdRe : pdIm;
        ForRingRun(pfLine, m_nTaps, (nOldest + b * m_K) % m_nTaps, m_K,
                   [&](int r, float x) { pdSum[r] += static_cast<double>(x) * pfTaps[r]; });
    }
    for (int r = 0; r < m_K; ++r) {
        m_pPoly[r] = {static_cast<float>(pdRe[r]), static_cast<float>(pdIm[r])};
    }
    for (int r = 0; r < m_K; ++r) {
        const FloatComplex& t = m_pPreTwiddle[r];
        const FloatComplex& p = m_pPoly[r];
        m_pFftBuf[r] = {t.re * p.re - t.im * p.im, t.re * p.im + t.im * p.re};
    }
    // Only m_pFftBuf is passed, and the bins are read back from it below.
    nspcFft(m_pFftBuf, m_nOrder, FFT_FORWARD);

    const FloatComplex* pRotation = m_ppPostTwiddle[m_nPhase];
    for (int k = 0; k < m_K; ++k) {
        const FloatComplex& X = m_pFftBuf[k];
        // Only the real part of the rotated bin is kept, so each band is a real signal; it is
        // multiplied by kBandScale = 8 before the gain stage sees it.
        float y = kBandScale * (X.re * pRotation[k].re - X.im * pRotation[k].im);
        if (m_bGain) {
            y = m_Gain.Apply(k, y);
        }
        m_ppBands[k]->Push(y);
    }
    // With N = 1 the phase stays 0; otherwise it walks 0 .. N-1, one step per block.
    m_nPhase = (m_nPhase + 1) % m_N;
    return 1;
}

void CSplit::EnableGain(BOOL bOn) {
    m_bGain = bOn;
    if (bOn && m_K > 0) {
        m_Gain.AllocateOnce(m_K);
    }
}

void CSplit::ResetGainTracker(int) {
    m_Gain.ResetTracker();
}

// Release is Init's first step, so a rebuild frees the old tables with the old m_N and FFT order
// before the new ones are made.
void CSplit::Release() {
    m_Gain.Free();
    FreeZeroed(m_pfProtoIm);
    FreeZeroed(m_pfProtoRe);
    delete m_pDelay;
    m_pDelay = nullptr;
    FreeZeroed(m_pFftBuf);
    FreeZeroed(m_pPoly);
    FreeZeroed(m_pPreTwiddle);
    FreeZeroed(m_pdSums);
    FreeRotationRows(m_ppPostTwiddle, m_N);
    m_bGain = FALSE;
    if (m_nOrder >= 0) {
        nspcFft(nullptr, m_nOrder, FFT_FREE);
        m_nOrder = -1;
    }
}
