/*
 * Drives a playback device through an event callback. Configure sets the format and buffers and
 * Open gives the device the event. The caller prepares and writes each buffer and calls Release
 * before refilling it. Close releases the prepared buffers first; if the device is still playing,
 * it resets the device so that the buffers come back, releases them again and closes.
 */
#include "audio/CWaveOut.h"

#include <cstdint>

#include "platform/Events.h"

namespace {

BOOL Succeeded(MMRESULT nResult) {
    return nResult == MMSYSERR_NOERROR ? TRUE : FALSE;
}

}  // namespace

// Starts unsignalled, so a wait on GetEvent before any buffer completes blocks until its timeout.
CWaveOut::CWaveOut() : m_hEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CWaveOut::~CWaveOut() {
    Close();
    m_buffers.Free();
    CloseHandle(m_hEvent);
}

BOOL CWaveOut::Configure(const CWaveFormat& format, int nSize) {
    m_format = format;
    m_nBufferSize = nSize;
    // A negative size becomes 0 bytes rather than wrapping to a huge unsigned count.
    m_buffers.Allocate(m_nBufferCount, static_cast<DWORD>(nSize > 0 ? nSize : 0));
    return TRUE;
}

BOOL CWaveOut::Open(const CWaveFormat& format) {
    if (m_bOpen) {
        return FALSE;
    }
    if (waveOutOpen(&m_hWaveOut, m_uDeviceID, &format.GetRecord(),
                    reinterpret_cast<std::uintptr_t>(m_hEvent), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        m_hWaveOut = nullptr;
        return FALSE;
    }
    m_bOpen = TRUE;
    return TRUE;
}

// Release passes over unprepared buffers, so this costs no device call for buffers never queued; a
// buffer still playing stays prepared.
void CWaveOut::ReleaseAll() {
    for (int i = 0; i < m_buffers.GetSlotCount(); ++i) {
        if (CWaveBuffer* pBuffer = m_buffers.Get(i)) {
            Release(pBuffer);
        }
    }
}

void CWaveOut::Close() {
    ReleaseAll();
    if (!m_bOpen) {
        return;
    }
    if (waveOutClose(m_hWaveOut) == WAVERR_STILLPLAYING) {
        // Closed while still playing: the device would go on reading buffers that are about to
        // be freed, so it gives them back first.
        waveOutReset(m_hWaveOut);
        ReleaseAll();
        waveOutClose(m_hWaveOut);
    }
    m_hWaveOut = nullptr;
    m_bOpen = FALSE;
}

BOOL CWaveOut::Reset() {
    return Succeeded(waveOutReset(m_hWaveOut));
}

BOOL CWaveOut::Prepare(CWaveBuffer* pBuffer) {
    return Succeeded(waveOutPrepareHeader(m_hWaveOut, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

BOOL CWaveOut::Write(CWaveBuffer* pBuffer) {
    return Succeeded(waveOutWrite(m_hWaveOut, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

BOOL CWaveOut::Release(CWaveBuffer* pBuffer) {
    // Checking the flag first skips the device call for buffers that were never prepared or are
    // already released.
    if (!pBuffer->IsPrepared()) {
        return TRUE;
    }
    return Succeeded(waveOutUnprepareHeader(m_hWaveOut, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

void CWaveOut::ResetEvent() {
    ::ResetEvent(m_hEvent);
}
