/*
 * Filters interleaved 16-bit PCM in place. Process first applies pending requests and holds back
 * the bytes of an incomplete trailing 4-byte group in m_bInCarry. In passes of up to 4096 floats,
 * it converts the samples, runs a first-order DC blocker per channel, routes the floats through
 * the beam-former or the noise reducers, and writes 16-bit samples back over bytes already read.
 * SetFilter and SetFormat only record requests; ApplyRequests turns them into Init calls on the
 * next Process. Output bytes with no room yet wait in m_bOutExtra. A missing part or an unhandled
 * format passes the block through unchanged.
 */
#include "filters/CNKFilters.h"

#include <new>

#include "filters/SampleConversion.h"
#include "filters/common/ReportDiagnostic.h"
#include "filters/common/ZeroedAlloc.h"

namespace {

// With no SetFormat call, the chain runs at 22050 Hz, mono, 16-bit.
constexpr int kDefaultRate = 22050;
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 48000;
constexpr int kMaxChannels = 4;
constexpr int kMinBits = 8;
constexpr int kProcessedBits = 16;

// The DC blocker's pole: closer to 1 at higher rates, so the cut-off stays near a few tens of Hz.
float DcCoefficient(int nRate) {
    // For example, 16000 Hz gets 0.99 and 44100 Hz gets 0.995.
    if (nRate <= 8000) {
        return 0.98f;
    }
    if (nRate <= 11025) {
        return 0.985f;
    }
    if (nRate <= 16000) {
        return 0.99f;
    }
    if (nRate <= 22050) {
        return 0.993f;
    }
    return 0.995f;
}

}  // namespace

// Both switches start on, and m_bFirstConfig marks that no caller has configured anything yet.
CNKFilters::CNKFilters()
    : m_nHushline(1),
      m_nHushlineRequested(1),
      m_nZoomcone(1),
      m_nZoomconeRequested(1),
      m_nRate(kDefaultRate),
      m_nRateRequested(kDefaultRate),
      m_nChannels(1),
      m_nChannelsRequested(1),
      m_nBits(kProcessedBits),
      m_nBitsRequested(kProcessedBits),
      m_nMode(1),
      m_bFirstConfig(1),
      m_nInCarry(0),
      m_nOutExtra(0),
      m_bInCarry{},
      m_bOutExtra{},
      m_fDcA(0.993f),
      m_fDcB(-0.993f),
      m_fDcX1{0.0f, 0.0f},
      m_fDcY1{0.0f, 0.0f},
      m_pHushlineLeft(nullptr),
      m_pHushlineRight(nullptr),
      m_pQMTR(nullptr),
      m_pfIn(AllocZeroed<float>(kBlockFloats)),
      m_pfOut(AllocZeroed<float>(kBlockFloats)) {
    // A failed allocation is only reported here; HasParts later makes Process pass blocks through.
    if (m_pfIn == nullptr) {
        ReportDiagnostic("CNKFilters - create m_pfIn failed");
    }
    if (m_pfOut == nullptr) {
        ReportDiagnostic("CNKFilters - create m_pfOut failed");
    }
    // The nothrow form yields null on failure instead of throwing, which the checks below rely on.
    m_pQMTR = new (std::nothrow) CMultibandQMTR;
    if (m_pQMTR == nullptr) {
        ReportDiagnostic("CNKFilters - create m_pQMTR failed");
    } else {
        m_pQMTR->Init(m_nRate);
        m_pQMTR->SetNoiseReduction(m_nHushline);
    }
    m_pHushlineLeft = new (std::nothrow) CHushline;
    if (m_pHushlineLeft == nullptr) {
        ReportDiagnostic("CNKFilters - create m_pHushlineLeft failed");
    } else {
        m_pHushlineLeft->Init(m_nRate);
        m_pHushlineLeft->SetNoiseReduction(m_nHushline);
    }
    m_pHushlineRight = new (std::nothrow) CHushline;
    if (m_pHushlineRight == nullptr) {
        ReportDiagnostic("CNKFilters - create m_pHushlineRight failed");
    } else {
        m_pHushlineRight->Init(m_nRate);
        m_pHushlineRight->SetNoiseReduction(m_nHushline);
        // The right reducer reads channel 1 at stride 2. The left one keeps offset 0 and stride 1
        // until ApplyRequests sets its stride to the channel count.
        m_pHushlineRight->SetChannel(1, 2);
    }
}

CNKFilters::~CNKFilters() {
    FreeZeroed(m_pfIn);
    FreeZeroed(m_pfOut);
    delete m_pQMTR;
    delete m_pHushlineLeft;
    delete m_pHushlineRight;
}

void CNKFilters::FirstConfiguration() {
    // Once a caller configures the front end, only the switches it gives count.
    if (m_bFirstConfig) {
        m_bFirstConfig = 0;
        m_nHushlineRequested = 0;
        m_nZoomconeRequested = 0;
    }
}

void CNKFilters::SetFilter(const FilterSetting& setting) {
    FirstConfiguration();
    if (setting.nSelector == FilterSetting::kHushline) {
        m_nHushlineRequested = setting.nValue;
    } else if (setting.nSelector == FilterSetting::kZoomcone) {
        m_nZoomconeRequested = setting.nValue;
    }
}

void CNKFilters::SetFormat(int nRate, int nChannels, int nBits) {
    FirstConfiguration();
    // FirstConfiguration has already run, so even a rejected format clears the initial switches; a
    // rejected format changes no format field.
    if (nRate < kMinRate || nRate > kMaxRate || nChannels < 1 || nChannels > kMaxChannels ||
        nBits < kMinBits || nBits > kProcessedBits) {
        return;
    }
    m_nRateRequested = nRate;
    m_nChannelsRequested = nChannels;
    m_nBitsRequested = nBits;
    // The coefficient changes at once, while the rate waits for ApplyRequests.
    m_fDcA = DcCoefficient(nRate);
    m_fDcB = -m_fDcA;
}

void CNKFilters::SetMode(int nMode) {
    m_nMode = nMode;
}

bool CNKFilters::HasParts() const {
    if (m_pQMTR == nullptr) {
        ReportDiagnostic("CNKFilters - no m_pQMTR");
    }
    if (m_pHushlineLeft == nullptr) {
        ReportDiagnostic("CNKFilters - no m_pHushlineLeft");
    }
    if (m_pHushlineRight == nullptr) {
        ReportDiagnostic("CNKFilters - no m_pHushlineRight");
    }
    return m_pQMTR != nullptr && m_pHushlineLeft != nullptr && m_pHushlineRight != nullptr &&
           m_pfIn != nullptr && m_pfOut != nullptr;
}

void CNKFilters::ApplyRequests() {
    const bool bRateChanged = m_nRateRequested != m_nRate;
    // A rate change enters both branches, so m_nRate always catches up in the second.
    if (m_nZoomconeRequested != m_nZoomcone || bRateChanged) {
        m_nZoomcone = m_nZoomconeRequested;
        m_pQMTR->Init(m_nRateRequested);
    }
    if (m_nHushlineRequested != m_nHushline || bRateChanged) {
        m_nHushline = m_nHushlineRequested;
        m_nRate = m_nRateRequested;
        m_pHushlineLeft->Init(m_nRate);
        m_pHushlineLeft->SetNoiseReduction(m_nHushline);
        m_pHushlineRight->Init(m_nRate);
        m_pHushlineRight->SetNoiseReduction(m_nHushline);
        // The beam-former's synthesis gain follows the Hushline switch.
        m_pQMTR->SetNoiseReduction(m_nHushline);
    }
    if (m_nChannelsRequested != m_nChannels) {
        m_nChannels = m_nChannelsRequested;
        // For a mono stream the left reducer steps by 1, and for stereo by 2.
        m_pHushlineLeft->SetChannel(0, m_nChannels);
    }
    m_nBits = m_nBitsRequested;
}

int CNKFilters::Process(uint8_t* pbData, int nLength) {
    // A front end missing a part passes every block through untouched rather than use it.
    if (!HasParts()) {
        return nLength;
    }
    ApplyRequests();
    // Nothing to filter: both switches are off, or only Zoomcone is on for a mono stream.
    if (!m_nHushline && (!m_nZoomcone || m_nChannels == 1)) {
        return nLength;
    }
    if (m_nBits != kProcessedBits) {
        ReportDiagnostic("CNKFilters - sample size must be 16");
        return nLength;
    }
    if (m_nChannels > 2) {
        ReportDiagnostic("CNKFilters - only 1 or 2 channels are filtered");
        return nLength;
    }
    if (nLength < 0) {
        return 0;
    }
    // Bytes of an incomplete trailing group. For example, 2 carried bytes and nLength 7 make 9
    // bytes, so 1 is kept and nMain is 6.
    int nKept = (m_nInCarry + nLength % kGroupBytes) % kGroupBytes;
    // For example, 1 carried byte and nLength 2 give 3, more than the block holds, so both bytes
    // are kept and nothing is converted.
    if (nKept > nLength) {
        nKept = nLength;
    }
    const int nMain = nLength - nKept;
    int nRead = 0;
    int nWritten = 0;
    bool bFirstPass = true;
    do {
        const int nFloats = Convert(pbData, nMain, &nRead, bFirstPass);
        if (bFirstPass) {
            // When nMain is 0 the earlier carry was not used, and the kept bytes join it.
            for (int i = 0; i < nKept; ++i) {
                m_bInCarry[m_nInCarry++] = pbData[nMain + i];
            }
            bFirstPass = false;
        }
        RemoveDc(nFloats);
        const float* pfOut = nullptr;
        const int nCount = Route(nFloats, &pfOut);
        // Output may only overwrite bytes already read; once the whole block is read (the kept
        // bytes are safe in the carry) all of it may be overwritten.
        const int nLimit = nRead >= nMain ? nLength : nRead;
        Output(pbData, &nWritten, nLimit, pfOut, nCount);
    } while (nRead < nMain);
    return nWritten;
}

int CNKFilters::Convert(const uint8_t* pbData, int nMain, int* pnRead, bool bFirstPass) {
    int nFloats = 0;
    int nRead = *pnRead;
    // The carried bytes and the first bytes of this block make one group of two samples; those
    // bytes are part of nMain.
    if (bFirstPass && m_nInCarry > 0 && nMain > 0) {
        while (m_nInCarry < kGroupBytes) {
            m_bInCarry[m_nInCarry++] = pbData[nRead++];
        }
        m_pfIn[0] = SampleAt(m_bInCarry);
        m_pfIn[1] = SampleAt(m_bInCarry + 2);
        nFloats = 2;
        m_nInCarry = 0;
    }
    // Stops at a full block or when fewer than 2 bytes remain before nMain.
    while (nFloats < kBlockFloats && nRead + 2 <= nMain) {
        m_pfIn[nFloats++] = SampleAt(pbData + nRead);
        nRead += 2;
    }
    *pnRead = nRead;
    return nFloats;
}

void CNKFilters::RemoveDc(int nFloats) {
    const float a = m_fDcA;
    const float b = m_fDcB;
    const int nStates = m_nChannels == 2 ? 2 : 1;
    for (int i = 0; i < nFloats; ++i) {
        const int c = i % nStates;
        const float x = m_pfIn[i];
        // With b = -a this is a*(x - x1 + y1). For example, with a=0.99 and zero state, a constant
        // 1 gives 0.99 and then 0.9801. Stereo alternates two states by index; other channel
        // counts share one.
        const float y = a * x + b * m_fDcX1[c] - b * m_fDcY1[c];
        m_fDcX1[c] = x;
        m_fDcY1[c] = y;
        m_pfIn[i] = y;
    }
}

int CNKFilters::Route(int nFloats, const float** ppfOut) {
    if (m_nChannels == 1) {
        *ppfOut = m_pfOut;
        // In mono the left reducer works with stride 1 over the whole pass.
        return m_pHushlineLeft->Process(m_pfIn, nFloats, m_pfOut, nFloats);
    }
    if (m_nZoomcone) {
        // The beam-former has room for nFloats/2 mono samples, and each is written to both
        // channels, so 100 beam samples return 200 floats.
        const int c = m_pQMTR->Process(m_pfIn, nFloats, m_pfOut, nFloats / 2);
        // The mono beam goes out on both channels.
        for (int j = 0; j < c; ++j) {
            m_pfIn[2 * j] = m_pfIn[2 * j + 1] = m_pfOut[j];
        }
        *ppfOut = m_pfIn;
        return c * 2;
    }
    *ppfOut = m_pfOut;
    // Each reducer writes its own channel's positions in m_pfOut; the left one's count is
    // returned.
    const int nCount = m_pHushlineLeft->Process(m_pfIn, nFloats, m_pfOut, nFloats);
    m_pHushlineRight->Process(m_pfIn, nFloats, m_pfOut, nFloats);
    return nCount;
}

void CNKFilters::HoldOutputByte(uint8_t b, bool* pbOverflow) {
    // The pending store has four bytes; a byte beyond them is lost rather than written past it.
    if (m_nOutExtra < kGroupBytes) {
        m_bOutExtra[m_nOutExtra++] = b;
    } else {
        *pbOverflow = true;
    }
}

void CNKFilters::Output(uint8_t* pbData, int* pnWritten, int nLimit, const float* pfOut,
                        int nCount) {
    int nWritten = *pnWritten;
    int nSent = 0;
    // Held bytes go first, and any that still do not fit shift to the front.
    while (nSent < m_nOutExtra && nWritten < nLimit) {
        pbData[nWritten++] = m_bOutExtra[nSent++];
    }
    for (int i = nSent; i < m_nOutExtra; ++i) {
        m_bOutExtra[i - nSent] = m_bOutExtra[i];
    }
    m_nOutExtra -= nSent;
    for (int i = 0; i < nCount; ++i) {
        const uint16_t nSample = static_cast<uint16_t>(ToSample(pfOut[i]));
        const uint8_t bLow = static_cast<uint8_t>(nSample & 0xFF);
        // Each sample goes out low byte first.
        const uint8_t bHigh = static_cast<uint8_t>(nSample >> 8);
        const int nRoom = nLimit - nWritten;
        if (nRoom >= 2) {
            pbData[nWritten++] = bLow;
            pbData[nWritten++] = bHigh;
            continue;
        }
        bool bOverflow = false;
        // With one byte of room the low byte is written and the high one held; with none, both are
        // held.
        if (nRoom == 1) {
            pbData[nWritten++] = bLow;
        } else {
            HoldOutputByte(bLow, &bOverflow);
        }
        HoldOutputByte(bHigh, &bOverflow);
        if (bOverflow) {
            ReportDiagnostic("CNKFilters - m_bOutExtra overflow");
        }
    }
    *pnWritten = nWritten;
}
