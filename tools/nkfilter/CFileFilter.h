// Runs a stereo 16-bit recording through the filter front end exactly as the demonstration's
// file worker does, and hands what the listener would hear to a writer: 4096-byte blocks read
// once from start to end, the switches requested before the first block and whenever they change
// (Zoomcone, then Hushline), Process only while a function is on, and the second sample of every
// frame of what Process gives back. Memory stays the same whatever the recording's length.
#pragma once

#include <cstdint>
#include <string>

#include "app/CWaveFile.h"
#include "tools/common/CProgressBar.h"
#include "tools/common/CWaveWriter.h"
#include "tools/nkfilter/CSwitchSchedule.h"

class CFileFilter {
public:
    // Bytes read per block, as the file worker reads them: 1024 stereo frames.
    static constexpr unsigned int kBlockBytes = 4096;

    // Filters the open recording (stereo, 16 bits, nRate Hz) into pWriter. The switches start at
    // nZoomcone and nHushline and change as the schedule says. On failure says why in *psError.
    bool Run(CWaveFile* pIn, int nRate, int nZoomcone, int nHushline, CSwitchSchedule* pSchedule,
             CWaveWriter* pWriter, CProgressBar* pProgress, std::string* psError);

    // Stereo frames read from the recording in the last run.
    int64_t FramesRead() const { return m_nFramesRead; }

private:
    int64_t m_nFramesRead = 0;
};
