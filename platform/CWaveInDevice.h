// A wave input device: fills the queued buffers back to back while recording, and drops what it
// records while none is queued.
#pragma once

#include "platform/CWaveDevice.h"

class CWaveInDevice : public CWaveDevice {
public:
    MMRESULT Start();
    MMRESULT Stop();
    MMRESULT Reset();

protected:
    void Transfer(std::uint8_t* pStream, int nBytes) override;
};
