/*
 * Drives a recording device through an event callback. Configure sets the format and buffers, Open
 * hands the device the event, QueueAll prepares and adds each buffer, StartRecording begins
 * filling and Wait blocks until the event fires. Close must unprepare every buffer before it
 * closes the device. When Close refuses, the destructor resets the device so that it gives the
 * buffers back before they are freed.
 */
#include "audio/CWaveIn.h"

#include <cstdint>

#include "platform/Events.h"

namespace {

BOOL Succeeded(MMRESULT nResult) {
    return nResult == MMSYSERR_NOERROR ? TRUE : FALSE;
}

// A negative size becomes 0 rather than wrapping: -1 cast straight to DWORD would ask for
// 4294967295 bytes.
DWORD ByteCount(int nSize) {
    return static_cast<DWORD>(nSize > 0 ? nSize : 0);
}

}  // namespace

// Starts unsignalled, so a Wait before any buffer completes lasts until its timeout.
CWaveIn::CWaveIn() : m_hEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CWaveIn::~CWaveIn() {
    if (!Close()) {
        // Destroyed while recording: the device gives the buffers back before they are freed.
        Reset();
        Close();
    }
    m_buffers.Free();
    CloseHandle(m_hEvent);
}

void CWaveIn::SetBufferCount(int nCount) {
    m_nBufferCount = nCount;
    m_buffers.Allocate(m_nBufferCount, ByteCount(m_nBufferSize));
}

BOOL CWaveIn::Configure(const CWaveFormat& format, int nSize) {
    m_format = format;
    m_nBufferSize = nSize;
    m_buffers.Allocate(m_nBufferCount, ByteCount(nSize));
    return TRUE;
}

BOOL CWaveIn::Open(const CWaveFormat& format) {
    if (m_bOpen) {
        return FALSE;
    }
    // The event handle goes in as the callback argument; with CALLBACK_EVENT the device sets it
    // when a buffer completes.
    if (waveInOpen(&m_hWaveIn, m_uDeviceID, &format.GetRecord(),
                   reinterpret_cast<std::uintptr_t>(m_hEvent), 0,
                   CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        m_hWaveIn = nullptr;
        return FALSE;
    }
    m_bOpen = TRUE;
    return TRUE;
}

BOOL CWaveIn::QueueAll() {
    for (int i = 0; i < m_buffers.GetSlotCount(); ++i) {
        CWaveBuffer* pBuffer = m_buffers.Get(i);
        // An empty slot also stops the queue: buffers after it are neither prepared nor added, and
        // those before it stay queued.
        if (pBuffer == nullptr || !Prepare(pBuffer) || !AddBuffer(pBuffer)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CWaveIn::StartRecording() {
    return Succeeded(waveInStart(m_hWaveIn));
}

void CWaveIn::Wait(DWORD dwMilliseconds) {
    WaitForSingleObject(m_hEvent, dwMilliseconds);
}

BOOL CWaveIn::Prepare(CWaveBuffer* pBuffer) {
    return Succeeded(waveInPrepareHeader(m_hWaveIn, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

BOOL CWaveIn::Unprepare(CWaveBuffer* pBuffer) {
    return Succeeded(waveInUnprepareHeader(m_hWaveIn, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

BOOL CWaveIn::AddBuffer(CWaveBuffer* pBuffer) {
    return Succeeded(waveInAddBuffer(m_hWaveIn, pBuffer->GetHeader(), sizeof(WAVEHDR)));
}

BOOL CWaveIn::Reset() {
    return Succeeded(waveInReset(m_hWaveIn));
}

BOOL CWaveIn::Close() {
    if (!m_bOpen) {
        return TRUE;
    }
    BOOL bAllDone = TRUE;
    // Every buffer is tried even after one fails, so as many as possible are unprepared before the
    // close.
    for (int i = 0; i < m_buffers.GetSlotCount(); ++i) {
        CWaveBuffer* pBuffer = m_buffers.Get(i);
        if (pBuffer != nullptr && !Unprepare(pBuffer)) {
            bAllDone = FALSE;
        }
    }
    // A refused close keeps the handle and the open flag, so a later Close can try again.
    if (!Succeeded(waveInClose(m_hWaveIn))) {
        return FALSE;
    }
    m_hWaveIn = nullptr;
    m_bOpen = FALSE;
    return bAllDone;
}

void CWaveIn::ResetEvent() {
    ::ResetEvent(m_hEvent);
}
