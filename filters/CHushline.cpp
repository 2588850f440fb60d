/*
 * Runs one channel of an interleaved float buffer through an analysis bank into K band queues and
 * back out through a synthesis bank whose gain stage follows the noise-reduction switch. Init must
 * run before Process, and SetChannel fixes where the channel sits and how far apart its samples
 * are. Above 24000 Hz, Process decimates the channel into a work buffer, runs the banks there and
 * interpolates the result out. Output with no room is pushed to m_Overflow and is written ahead of
 * new output on the next Process.
 */
#include "filters/CHushline.h"

#include "filters/common/BandQueues.h"
#include "filters/common/ZeroedAlloc.h"

namespace {

// Floats per synthesis step, so m_pfSynth gets N of them per step: at the wide rates N=16 gives 16
// * 516 = 8256 floats.
constexpr int kSynthSteps = CHushline::kBandQueueSize + CFloatQueue::kSlack;

}  // namespace

CHushline::CHushline()
    : m_K(0),
      m_N(0),
      m_M(0),
      m_nStride(1),
      m_nRate(0),
      m_nOffset(0),
      m_nWorkSize(0),
      m_bDecimating(FALSE),
      m_bFirstBlock(FALSE),
      m_bNoiseReduction(TRUE),
      m_ppBands(nullptr),
      m_pfSynth(nullptr),
      m_pfWork(nullptr),
      m_pRecom(nullptr),
      m_pSplit(nullptr) {
    // The overflow queue is built once here; Init only resets it, and Release leaves it in place.
    m_Overflow.Init(kOverflowSize, 0);
}

CHushline::~CHushline() {
    Release();
}

void CHushline::Release() {
    delete m_pSplit;
    delete m_pRecom;
    m_pSplit = nullptr;
    m_pRecom = nullptr;
    // Uses the current m_K, so Init must call Release before it changes m_K.
    DeleteBandQueues(m_ppBands, m_K);
    FreeZeroed(m_pfSynth);
    FreeZeroed(m_pfWork);
    m_nWorkSize = 0;
}

void CHushline::Init(int nRate) {
    // With the rate unchanged, the queues are only emptied and every allocation is kept.
    if (nRate == m_nRate && m_ppBands != nullptr) {
        ResetBandQueues(m_ppBands, m_K);
    } else {
        Release();
        m_nRate = nRate;
        // For example, 16000 Hz gives K=32, N=16, M=128, and 11025 Hz gives 16, 8, 64.
        const bool bWide = nRate > 12000;
        m_K = bWide ? 32 : 16;
        m_N = bWide ? 16 : 8;
        m_M = bWide ? 128 : 64;
        m_ppBands = CreateBandQueues(m_K, kBandQueueSize);
        m_pfSynth = AllocZeroed<float>(m_N * kSynthSteps);
    }
    m_bFirstBlock = TRUE;
    m_bDecimating = nRate > 24000;
    // The banks are rebuilt on both paths, so gain trackers restart and m_bFirstBlock matches the
    // zero block the new analysis bank queues.
    delete m_pSplit;
    delete m_pRecom;
    m_pSplit = new CSplit;
    m_pRecom = new CRecom;
    m_pSplit->Init(m_K, m_N, m_M, m_ppBands, FALSE);
    // The analysis gain is off; only the synthesis stage applies gain.
    m_pSplit->EnableGain(FALSE);
    m_pSplit->ResetGainTracker(nRate);
    m_pRecom->Init(m_K, m_N, m_M, m_ppBands);
    m_pRecom->ResetGainTracker(nRate);
    m_pRecom->EnableGain(m_bNoiseReduction);
    if (m_bDecimating) {
        m_Decimate.Init(nRate, m_nStride, m_nOffset);
    }
    m_Overflow.Reset();
}

void CHushline::SetChannel(int nOffset, int nStride) {
    m_nOffset = nOffset;
    m_nStride = nStride;
    // Re-inits the decimator with the rate already set, so the new stride and offset take effect
    // without a new Init.
    m_Decimate.Init(m_nRate, nStride, nOffset);
}

void CHushline::SetNoiseReduction(BOOL bOn) {
    m_bNoiseReduction = bOn;
    if (m_pRecom != nullptr) {
        m_pRecom->EnableGain(bOn);
    }
}

int CHushline::Process(float* pfIn, int n, float* pfOut, int nOutMax) {
    if (m_nRate == 0) {
        return 0;
    }
    if (!m_bDecimating) {
        // nOutMax counts floats, so each sample uses a stride of them: with stride 2 and nOutMax
        // 8, at most 4 samples go out.
        float* pfDest = pfOut + m_nOffset;
        int nResult = 0;
        while (!m_Overflow.IsEmpty() && nOutMax > 0) {
            *pfDest = m_Overflow.Pop();
            pfDest += m_nStride;
            nOutMax -= m_nStride;
            nResult += m_nStride;
        }
        return nResult + Core(pfIn + m_nOffset, n, pfDest, nOutMax);
    }
    // Decimate works in place on pfIn and returns the floats left for the banks.
    const int m = m_Decimate.Decimate(pfIn, n);
    int k = m_Overflow.Count() * m_nStride + m;
    if (m_nWorkSize < m_nOffset + k + 2) {
        // Sized for the worst case of this block size (a full overflow queue), so blocks of the
        // same size never reallocate it however the decimator's phase falls.
        FreeZeroed(m_pfWork);
        // For example, offset 1, n 4096, a 4096-value overflow capacity and stride 2 give 1 + 4096
        // + 8192 + 2 = 12291 floats.
        m_nWorkSize = m_nOffset + n + m_Overflow.Capacity() * m_nStride + 2;
        m_pfWork = AllocZeroed<float>(m_nWorkSize);
    }
    // The work buffer holds the channel at its own offset, where the interpolator reads it.
    float* pfWork = m_pfWork + m_nOffset;
    int nMoved = 0;
    while (!m_Overflow.IsEmpty() && k > 0) {
        *pfWork = m_Overflow.Pop();
        pfWork += m_nStride;
        k -= m_nStride;
        nMoved += m_nStride;
    }
    // The interpolator reads from the start of m_pfWork, the drained overflow followed by Core's
    // output.
    const int nCore = Core(pfIn + m_nOffset, m, pfWork, k);
    return m_Decimate.Interpolate(m_pfWork, nMoved + nCore, pfOut, nOutMax);
}

int CHushline::Core(float* pfSource, int n, float* pfDest, int nRoom) {
    if (n <= 0) {
        return 0;
    }
    int nTotal = 0;
    do {
        // Split advances pfSource and lowers n; a false result ends the call with what was already
        // written.
        if (!m_pSplit->Split(&pfSource, &n, m_nStride)) {
            return nTotal;
        }
        int nCount = 0;
        m_pRecom->Recombine(m_pfSynth, &nCount);
        const float* pfSynth = m_pfSynth;
        if (m_bFirstBlock) {
            m_bFirstBlock = FALSE;
            // The analysis bank's Init queues one block of zeros; its N samples are dropped.
            if (nCount >= m_N) {
                nCount -= m_N;
                pfSynth += m_N;
            }
        }
        // Counts floats; each sample sent to the overflow takes its stride back off.
        nTotal += nCount * m_nStride;
        for (int i = 0; i < nCount; ++i) {
            if (nRoom > 0) {
                *pfDest = pfSynth[i];
                pfDest += m_nStride;
                nRoom -= m_nStride;
            } else {
                m_Overflow.Push(pfSynth[i]);
                nTotal -= m_nStride;
            }
        }
    } while (n > 0);
    return nTotal;
}
