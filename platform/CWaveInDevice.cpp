/*
 * Start and Stop run or pause the device's thread; Transfer fills the queued buffers in order.
 */
#include "platform/CWaveInDevice.h"

#include <algorithm>
#include <cstring>

MMRESULT CWaveInDevice::Start() {
    Pause(false);
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveInDevice::Stop() {
    Pause(true);
    WAVEHDR* pwh = m_queue.Front();
    // A partly filled front buffer is returned with what it holds; an empty one stays queued.
    if (pwh != nullptr && pwh->dwBytesRecorded > 0) {
        m_queue.Pop();
        Complete(pwh);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveInDevice::Reset() {
    Pause(true);
    CompleteAll();
    return MMSYSERR_NOERROR;
}

void CWaveInDevice::Transfer(std::uint8_t* pStream, int nBytes) {
    DWORD nLeft = static_cast<DWORD>(nBytes);
    while (nLeft > 0) {
        WAVEHDR* pwh = m_queue.Front();
        if (pwh == nullptr) {
            // The rest is dropped.
            return;
        }
        // For example, 100 bytes with 60 free fill this buffer, then 40 go to the next.
        const DWORD nCopy = std::min(nLeft, pwh->dwBufferLength - pwh->dwBytesRecorded);
        std::memcpy(pwh->lpData + pwh->dwBytesRecorded, pStream, nCopy);
        pStream += nCopy;
        nLeft -= nCopy;
        pwh->dwBytesRecorded += nCopy;
        if (pwh->dwBytesRecorded == pwh->dwBufferLength) {
            m_queue.Pop();
            Complete(pwh);
        }
    }
}
