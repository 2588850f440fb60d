// 16-bit little-endian PCM bytes whose samples count up from a first value, so that the order of
// what a device played or recorded, and any gap in it, shows in the bytes. A first value above 0
// tells the first sample from silence.
#pragma once

#include <cstdint>
#include <string>

inline std::string PcmRamp(int nSamples, int nFirst) {
    std::string sBytes;
    for (int i = 0; i < nSamples; ++i) {
        const auto nValue = static_cast<std::uint16_t>(nFirst + i);
        sBytes.push_back(static_cast<char>(nValue & 0xFF));
        sBytes.push_back(static_cast<char>(nValue >> 8));
    }
    return sBytes;
}
