/*
 * Beam-forms interleaved stereo floats into one mono stream: two analysis banks split left and
 * right into K band queues each, Core mixes each band into a beam (average) and a reference
 * (difference) queue, one canceller per band takes from the beam what the reference predicts and
 * fills that band's output queue, and a synthesis bank joins the output queues. Init builds or
 * restarts the chain and must precede Process. Above 24000 Hz both channels are decimated first
 * and the mono result is interpolated back. Output beyond the caller's room waits in m_Overflow
 * for the next call; mismatched counts are reported and processing continues.
 */
#include "filters/CMultibandQMTR.h"

#include "filters/common/BandQueues.h"
#include "filters/common/ReportDiagnostic.h"
#include "filters/common/ZeroedAlloc.h"

namespace {

// Length handed to every canceller's constructor.
constexpr int kInitialCancellerLength = 200;
// 513 + 4 slack = 517 steps, so with N=16 the synthesis buffer holds 8272 floats.
constexpr int kSynthSteps = CMultibandQMTR::kBandQueueSize + CFloatQueue::kSlack;

}  // namespace

CMultibandQMTR::CMultibandQMTR()
    : m_bDecimating(FALSE),
      m_bFirstBlock(FALSE),
      m_bNoiseReduction(TRUE),
      m_K(0),
      m_N(0),
      m_M(0),
      m_nWorkSize(0),
      m_nRate(0),
      m_pfWork(nullptr),
      m_pfSynth(nullptr),
      m_ppBeam(nullptr),
      m_ppRef(nullptr),
      m_ppOut(nullptr),
      m_ppLeft(nullptr),
      m_ppRight(nullptr),
      m_ppAdapt(nullptr),
      m_pRecom(nullptr),
      m_pSplitLeft(nullptr),
      m_pSplitRight(nullptr) {
    m_Overflow.Init(kOverflowSize, 0);
}

CMultibandQMTR::~CMultibandQMTR() {
    Release();
}

// The banks and cancellers go before the queues they point into; the queues are freed with the
// current m_K, so this must run before m_K changes.
void CMultibandQMTR::Release() {
    delete m_pSplitLeft;
    delete m_pSplitRight;
    delete m_pRecom;
    m_pSplitLeft = m_pSplitRight = nullptr;
    m_pRecom = nullptr;
    DeleteBandQueues(m_ppBeam, m_K);
    DeleteBandQueues(m_ppRef, m_K);
    DeleteBandQueues(m_ppOut, m_K);
    DeleteBandQueues(m_ppLeft, m_K);
    DeleteBandQueues(m_ppRight, m_K);
    if (m_ppAdapt != nullptr) {
        for (int i = 0; i < m_K; ++i) {
            delete m_ppAdapt[i];
        }
        FreeZeroed(m_ppAdapt);
    }
    FreeZeroed(m_pfSynth);
    FreeZeroed(m_pfWork);
    m_nWorkSize = 0;
}

void CMultibandQMTR::BuildBands() {
    m_ppBeam = CreateBandQueues(m_K, kBandQueueSize);
    m_ppRef = CreateBandQueues(m_K, kBandQueueSize);
    m_ppOut = CreateBandQueues(m_K, kBandQueueSize);
    m_ppLeft = CreateBandQueues(m_K, kBandQueueSize);
    m_ppRight = CreateBandQueues(m_K, kBandQueueSize);
    m_ppAdapt = AllocZeroed<CAdapt*>(m_K);
    for (int i = 0; i < m_K; ++i) {
        // Canceller i is wired to band i's beam, reference and output queues.
        m_ppAdapt[i] = new CAdapt(kInitialCancellerLength);
        m_ppAdapt[i]->Init(m_ppBeam[i], m_ppRef[i], m_ppOut[i], i + 1, m_K);
    }
    m_pfSynth = AllocZeroed<float>(m_N * kSynthSteps);
}

void CMultibandQMTR::Init(int nRate) {
    // With the rate unchanged, the queues and cancellers are reset in place and no memory is
    // touched.
    if (nRate == m_nRate && m_ppAdapt != nullptr) {
        ResetBandQueues(m_ppOut, m_K);
        ResetBandQueues(m_ppRight, m_K);
        ResetBandQueues(m_ppLeft, m_K);
        ResetBandQueues(m_ppBeam, m_K);
        ResetBandQueues(m_ppRef, m_K);
        for (int i = 0; i < m_K; ++i) {
            m_ppAdapt[i]->Reset();
        }
    } else {
        Release();
        m_nRate = nRate;
        const bool bWide = nRate > 12000;
        m_K = bWide ? 32 : 16;
        m_N = bWide ? 16 : 8;
        m_M = bWide ? 128 : 64;
        // Set only on a rebuild, which is safe because it depends on the rate alone.
        m_bDecimating = nRate > 24000;
        BuildBands();
    }
    if (m_bDecimating) {
        // The left and right decimators take floats 0 and 1 of each pair; the interpolator works
        // on the mono result.
        m_DecLeft.Init(nRate, 2, 0);
        m_DecRight.Init(nRate, 2, 1);
        m_Interp.Init(nRate, 1, 0);
    }
    m_Overflow.Reset();
    delete m_pSplitLeft;
    delete m_pSplitRight;
    delete m_pRecom;
    m_pSplitLeft = new CSplit;
    m_pSplitRight = new CSplit;
    m_pRecom = new CRecom;
    m_pSplitLeft->Init(m_K, m_N, m_M, m_ppLeft, FALSE);
    m_pSplitRight->Init(m_K, m_N, m_M, m_ppRight, FALSE);
    m_pRecom->Init(m_K, m_N, m_M, m_ppOut);
    m_pSplitLeft->ResetGainTracker(nRate);
    m_pSplitRight->ResetGainTracker(nRate);
    m_pRecom->ResetGainTracker(nRate);
    m_pRecom->EnableGain(m_bNoiseReduction);
    // Matches the block of zeros the new analysis banks queue.
    m_bFirstBlock = TRUE;
}

void CMultibandQMTR::SetNoiseReduction(BOOL bOn) {
    m_bNoiseReduction = bOn;
    if (m_pRecom != nullptr) {
        m_pRecom->EnableGain(bOn);
    }
}

void CMultibandQMTR::SetVectorPath(BOOL bUseSSE) {
    // The loop checks m_ppAdapt each pass, so before Init it does nothing.
    for (int i = 0; m_ppAdapt != nullptr && i < m_K; ++i) {
        m_ppAdapt[i]->m_bUseSSE = bUseSSE;
    }
}

int CMultibandQMTR::Process(float* pfIn, int n, float* pfOut, int nOutMax) {
    if (pfIn == pfOut) {
        ReportDiagnostic("CMultibandQMTR - input & output are same buffer");
    }
    if (m_nRate == 0) {
        return 0;
    }
    if (!m_bDecimating) {
        if (m_Overflow.Count() >= kOverflowWarning) {
            ReportDiagnostic("CMultibandQMTR - overflow buffer is growing");
        }
        int nMoved = 0;
        // Here pfOut and nOutMax count mono samples, while n counts interleaved floats.
        while (!m_Overflow.IsEmpty() && nMoved < nOutMax) {
            pfOut[nMoved++] = m_Overflow.Pop();
        }
        return nMoved + Core(pfIn, n, pfOut + nMoved, nOutMax - nMoved);
    }
    const int nLeft = m_DecLeft.Decimate(pfIn, n);
    // Both decimators rewrite the same pfIn, each at its own channel's positions; the right one's
    // count is used below.
    const int nRight = m_DecRight.Decimate(pfIn, n);
    if (nLeft != nRight) {
        ReportDiagnostic("CMultibandQMTR - different decimate sizes");
    }
    const int k = m_Overflow.Count() + nRight;
    if (m_nWorkSize < k + 2) {
        // Sized for the worst case of this block size (a full overflow queue), so blocks of the
        // same size never reallocate it however the decimator's phase falls.
        FreeZeroed(m_pfWork);
        // For example, n 4096 and a 4096-value capacity give 8194 floats.
        m_nWorkSize = n + m_Overflow.Capacity() + 2;
        m_pfWork = AllocZeroed<float>(m_nWorkSize);
    }
    int nMoved = 0;
    while (!m_Overflow.IsEmpty() && nMoved < k) {
        m_pfWork[nMoved++] = m_Overflow.Pop();
    }
    const int nCore = Core(pfIn, nRight, m_pfWork + nMoved, k - nMoved);
    return m_Interp.Interpolate(m_pfWork, nMoved + nCore, pfOut, nOutMax);
}

int CMultibandQMTR::Core(float* pfIn, int n, float* pfOut, int nRoom) {
    if (n <= 0) {
        return 0;
    }
    int nTotal = 0;
    // A band queue that ran dry repeats the value taken last.
    float fLeft = 0.0f;
    float fRight = 0.0f;
    do {
        // The right channel starts one float after the left, and both step by 2. Only the right
        // bank's result decides whether the loop goes on.
        float* pfRight = pfIn + 1;
        int nRightCount = n;
        m_pSplitLeft->Split(&pfIn, &n, 2);
        if (!m_pSplitRight->Split(&pfRight, &nRightCount, 2)) {
            if (nRightCount != n) {
                ReportDiagnostic("CMultibandQMTR - split16 size difference");
            }
            return nTotal;
        }
        if (nRightCount != n) {
            ReportDiagnostic("CMultibandQMTR - split16 size difference 2");
        }
        // Values per band this block, read from band 0 of the left bank.
        const int m = m_ppLeft[0]->Count();
        if (m_ppRight[0]->Count() != m) {
            ReportDiagnostic("CMultibandQMTR - split buffers different");
        }
        // Goes time step by time step and band by band within each, so every band's beam and
        // reference queues get m values in order.
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < m_K; ++i) {
                if (!m_ppLeft[i]->IsEmpty()) {
                    fLeft = m_ppLeft[i]->Pop();
                }
                if (!m_ppRight[i]->IsEmpty()) {
                    fRight = m_ppRight[i]->Pop();
                }
                // For example, left 0.4 and right 0.2 give a beam of 0.3 and a reference of 0.2.
                m_ppBeam[i]->Push((fLeft + fRight) * 0.5f);
                m_ppRef[i]->Push(fLeft - fRight);
            }
        }
        for (int i = 0; i < m_K; ++i) {
            // Each canceller drains its beam and reference queues into its output queue, which the
            // synthesis bank reads next.
            m_ppAdapt[i]->Process();
        }
        if (m_ppOut[0]->Count() != m_ppOut[15]->Count()) {
            ReportDiagnostic("CMultibandQMTR - recom buffers different size");
        }
        int nCount = 0;
        m_pRecom->Recombine(m_pfSynth, &nCount);
        const float* pfSynth = m_pfSynth;
        if (m_bFirstBlock) {
            m_bFirstBlock = FALSE;
            // The analysis banks' Init queues one block of zeros; its N samples are dropped.
            if (nCount >= m_N) {
                nCount -= m_N;
                pfSynth += m_N;
            }
        }
        // Counts mono samples, less one for each sample pushed to the overflow.
        nTotal += nCount;
        for (int i = 0; i < nCount; ++i) {
            if (nRoom > 0) {
                *pfOut++ = pfSynth[i];
                --nRoom;
            } else {
                m_Overflow.Push(pfSynth[i]);
                --nTotal;
            }
        }
    } while (n > 0);
    return nTotal;
}
