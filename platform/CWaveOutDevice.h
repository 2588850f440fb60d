// A wave output device: plays the queued buffers back to back, and silence when none is queued.
// Playback starts with the first write after open or reset.
#pragma once

#include "platform/CWaveDevice.h"

class CWaveOutDevice : public CWaveDevice {
public:
    MMRESULT Write(WAVEHDR* pwh, UINT cbwh);
    MMRESULT Reset();

protected:
    void Transfer(std::uint8_t* pStream, int nBytes) override;
    void Rewind() override { m_nPlayed = 0; }

private:
    DWORD m_nPlayed = 0;      // bytes of the front buffer already played (device's thread)
    bool m_bPlaying = false;  // the device runs (caller's thread)
};
