// Records 16-bit PCM from the preferred recording device. It owns a ring of buffers that the
// device fills in the order they were added and the caller gives back after copying, and an
// auto-reset event that the device signals whenever a buffer completes. Results are 1 for success
// and 0 when the device refuses.
#pragma once

#include "app/CWaveFormat.h"
#include "audio/CWaveBufferArray.h"
#include "platform/Handles.h"
#include "platform/WaveAudio.h"

class CWaveIn {
public:
    static constexpr int kDefaultBufferCount = 10;
    static constexpr int kDefaultBufferSize = 1024;

    CWaveIn();
    ~CWaveIn();
    CWaveIn(const CWaveIn&) = delete;
    CWaveIn& operator=(const CWaveIn&) = delete;

    // Stores the count and at once replaces the buffers with that many of the current size.
    void SetBufferCount(int nCount);
    // Copies the format and replaces the buffers with buffer-count new ones of nSize bytes.
    BOOL Configure(const CWaveFormat& format, int nSize);
    // 0 when already open or when the device refuses.
    BOOL Open(const CWaveFormat& format);
    // Prepares and adds every buffer in index order; 0 at the first failure.
    BOOL QueueAll();
    BOOL StartRecording();
    // Waits for the event at most dwMilliseconds.
    void Wait(DWORD dwMilliseconds);
    BOOL Prepare(CWaveBuffer* pBuffer);
    BOOL Unprepare(CWaveBuffer* pBuffer);
    BOOL AddBuffer(CWaveBuffer* pBuffer);
    // Stops recording and returns every buffer as done.
    BOOL Reset();
    // 1 at once when not open; else unprepares every buffer and closes the device, 1 only when
    // all of that succeeded. A device that refuses to close (buffers still queued) stays open.
    BOOL Close();
    void ResetEvent();

    // Null while no buffers exist, and for an index outside them.
    CWaveBuffer* Buffer(int nIndex) const { return m_buffers.Get(nIndex); }
    int GetBufferCount() const { return m_nBufferCount; }
    int GetBufferSize() const { return m_nBufferSize; }
    BOOL IsOpen() const { return m_bOpen; }

private:
    HWAVEIN m_hWaveIn = nullptr;
    HANDLE m_hEvent;
    UINT m_uDeviceID = WAVE_MAPPER;
    int m_nBufferCount = kDefaultBufferCount;
    int m_nBufferSize = kDefaultBufferSize;
    BOOL m_bOpen = FALSE;
    CWaveFormat m_format;
    CWaveBufferArray m_buffers;
};
