/*
 * Write queues a buffer and starts the device once; Transfer plays the queued buffers in order,
 * with m_nPlayed marking progress in the front one.
 */
#include "platform/CWaveOutDevice.h"

#include <algorithm>
#include <cstring>

MMRESULT CWaveOutDevice::Write(WAVEHDR* pwh, UINT cbwh) {
    const MMRESULT nResult = Queue(pwh, cbwh);
    // Only the first successful write after open or reset unpauses the device.
    if (nResult == MMSYSERR_NOERROR && !m_bPlaying) {
        Pause(false);
        m_bPlaying = true;
    }
    return nResult;
}

MMRESULT CWaveOutDevice::Reset() {
    Pause(true);
    // Cleared so that the next Write resumes the device.
    m_bPlaying = false;
    CompleteAll();
    return MMSYSERR_NOERROR;
}

void CWaveOutDevice::Transfer(std::uint8_t* pStream, int nBytes) {
    DWORD nLeft = static_cast<DWORD>(nBytes);
    while (nLeft > 0) {
        WAVEHDR* pwh = m_queue.Front();
        if (pwh == nullptr) {
            // The caller has not kept up: silence until it writes again.
            std::memset(pStream, m_nSilence, nLeft);
            return;
        }
        // For example, 300 bytes wanted with 100 unplayed: plays 100, completes the buffer, then
        // takes 200 from the next.
        const DWORD nCopy = std::min(nLeft, pwh->dwBufferLength - m_nPlayed);
        std::memcpy(pStream, pwh->lpData + m_nPlayed, nCopy);
        pStream += nCopy;
        nLeft -= nCopy;
        m_nPlayed += nCopy;
        if (m_nPlayed == pwh->dwBufferLength) {
            m_nPlayed = 0;
            m_queue.Pop();
            Complete(pwh);
        }
    }
}
