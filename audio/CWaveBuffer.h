// One audio buffer with its wave header, shared by the player and the recorder. It owns its
// zero-filled data; the header describes it to the wave device.
#pragma once

#include "platform/BaseTypes.h"
#include "platform/WaveAudio.h"

class CWaveBuffer {
public:
    // Allocates nSize zero-filled bytes (GetData is null if that failed) and sets the length to
    // nSize; every other header field is 0.
    explicit CWaveBuffer(DWORD nSize);
    ~CWaveBuffer();
    CWaveBuffer(const CWaveBuffer&) = delete;
    CWaveBuffer& operator=(const CWaveBuffer&) = delete;

    char* GetData() const { return m_header.lpData; }
    void SetLength(DWORD nLength) { m_header.dwBufferLength = nLength; }
    DWORD GetBytesRecorded() const { return m_header.dwBytesRecorded; }
    // The device has finished with the buffer.
    BOOL IsDone() const {
        return (m_header.dwFlags.load(std::memory_order_acquire) & WHDR_DONE) != 0 ? TRUE : FALSE;
    }
    BOOL IsPrepared() const {
        return (m_header.dwFlags.load(std::memory_order_acquire) & WHDR_PREPARED) != 0 ? TRUE
                                                                                       : FALSE;
    }
    WAVEHDR* GetHeader() { return &m_header; }

private:
    WAVEHDR m_header;
};
