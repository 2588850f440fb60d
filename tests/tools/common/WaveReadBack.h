// A wave file the tools wrote, read back through the program's own wave file reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CWaveFile.h"
#include "app/CWaveFormat.h"

struct WaveContents {
    // False when the reader refused the file, or its data ended early.
    bool bRead = false;
    CWaveFormat format;
    std::vector<int16_t> samples;
};

inline WaveContents ReadWave(const std::string& sPath) {
    WaveContents contents;
    CWaveFile wave;
    if (!wave.Open(sPath.c_str()) || wave.GetLastResult() != MMSYSERR_NOERROR) {
        return contents;
    }
    contents.format = *wave.GetFormat();
    uint8_t abBlock[4096];
    for (;;) {
        const unsigned int cb = wave.Read(abBlock, sizeof abBlock);
        if (cb == 0) {
            break;
        }
        for (unsigned int i = 0; i + 1 < cb; i += 2) {
            contents.samples.push_back(
                static_cast<int16_t>(static_cast<uint16_t>(abBlock[i] | abBlock[i + 1] << 8)));
        }
    }
    contents.bRead = wave.GetLastResult() == MMSYSERR_NOERROR;
    return contents;
}
