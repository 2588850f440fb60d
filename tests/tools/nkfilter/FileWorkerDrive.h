// What the demonstration's file worker plays of a recording, computed here with the front end
// directly, to hold nkfilter's output against: mode 2 and the recording's format, 4096-byte
// blocks, both switches requested before the first block and again whenever one changes, Process
// only while a function is on, the second sample of every frame Process gives back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

struct Switches {
    int nZoomcone;
    int nHushline;
};

// switchesAt gives the two switches for each block, counted from 0.
inline std::vector<int16_t> FileWorkerDrive(const std::string& sData, int nRate,
                                            const std::function<Switches(int)>& switchesAt) {
    constexpr size_t kBlockBytes = 4096;
    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(nRate, 2, 16);
    std::vector<int16_t> played;
    Switches last{};
    for (size_t nStart = 0, nBlock = 0; nStart < sData.size(); nStart += kBlockBytes, ++nBlock) {
        std::vector<uint8_t> block(sData.begin() + nStart,
                                   sData.begin() + std::min(sData.size(), nStart + kBlockBytes));
        const Switches now = switchesAt(static_cast<int>(nBlock));
        if (nBlock == 0 || now.nZoomcone != last.nZoomcone || now.nHushline != last.nHushline) {
            RequestSwitches(filters, now.nZoomcone, now.nHushline);
            last = now;
        }
        int nBytes = static_cast<int>(block.size());
        if (now.nZoomcone || now.nHushline) {
            nBytes = filters.Process(block.data(), nBytes);
        }
        for (int i = 0; i + 4 <= nBytes; i += 4) {
            played.push_back(
                static_cast<int16_t>(static_cast<uint16_t>(block[i + 2] | block[i + 3] << 8)));
        }
    }
    return played;
}
