// Plays 16-bit PCM blocks on the preferred playback device. It owns a fixed set of equally sized
// buffers that its caller fills and queues in a fixed circular order, and an auto-reset event
// that the device signals whenever a buffer completes; it does no mixing, conversion or timing of
// its own. Results are 1 for success and 0 when the device refuses.
#pragma once

#include "app/CWaveFormat.h"
#include "audio/CWaveBufferArray.h"
#include "platform/Handles.h"
#include "platform/WaveAudio.h"

class CWaveOut {
public:
    static constexpr int kDefaultBufferCount = 10;
    static constexpr int kDefaultBufferSize = 1024;

    CWaveOut();
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Takes effect at the next Configure.
    void SetBufferCount(int nCount) { m_nBufferCount = nCount; }
    // Copies the format and replaces the buffers with buffer-count new ones of nSize bytes.
    BOOL Configure(const CWaveFormat& format, int nSize);
    // 0 when already open or when the device refuses.
    BOOL Open(const CWaveFormat& format);
    // Releases every buffer, then closes the device if it is open.
    void Close();
    // Stops playback and returns every queued buffer as done.
    BOOL Reset();
    BOOL Prepare(CWaveBuffer* pBuffer);
    // Queues a prepared buffer for playback.
    BOOL Write(CWaveBuffer* pBuffer);
    // 1 when the buffer may be refilled: it is not prepared, or it was and is unprepared now; 0
    // while the device still plays it.
    BOOL Release(CWaveBuffer* pBuffer);
    void ResetEvent();

    // Null for an index outside the buffers or a buffer that could not be created.
    CWaveBuffer* Buffer(int nIndex) const { return m_buffers.Get(nIndex); }
    int GetBufferCount() const { return m_nBufferCount; }
    int GetBufferSize() const { return m_nBufferSize; }
    BOOL IsOpen() const { return m_bOpen; }
    HANDLE GetEvent() const { return m_hEvent; }

private:
    void ReleaseAll();

    int m_nBufferCount = kDefaultBufferCount;
    int m_nBufferSize = kDefaultBufferSize;
    UINT m_uDeviceID = WAVE_MAPPER;
    BOOL m_bOpen = FALSE;
    HANDLE m_hEvent;
    CWaveFormat m_format;
    CWaveBufferArray m_buffers;
    HWAVEOUT m_hWaveOut = nullptr;
};
