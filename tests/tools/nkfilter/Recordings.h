// Stereo 16-bit recordings for nkfilter to read: two noise channels, the second unlike the first,
// as sample bytes and as a complete wave file, and the second channel as nkfilter passes it on.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/RiffBytes.h"
#include "tests/support/TestSignals.h"

constexpr int kFrameBytes = 4;
constexpr int kBlockFrames = 1024;

// nFrames stereo frames of noise; nTailBytes more bytes of a frame that is never completed.
inline std::string StereoNoise(int nFrames, unsigned nSeed, int nTailBytes = 0) {
    const std::vector<float> samples =
        Interleave(Noise(nFrames + 1, 2000.0f, nSeed), Noise(nFrames + 1, 2000.0f, nSeed + 1));
    std::string sBytes;
    for (float f : samples) {
        const long n = std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, f)));
        sBytes += riff::Le16(static_cast<uint16_t>(static_cast<int16_t>(n)));
    }
    sBytes.resize(static_cast<size_t>(nFrames) * kFrameBytes + nTailBytes);
    return sBytes;
}

inline std::string StereoWave(int nRate, const std::string& sData) {
    return riff::PcmWave(2, static_cast<uint32_t>(nRate), 16, sData);
}

// The second sample of every whole frame.
inline std::vector<int16_t> SecondChannel(const std::string& sData) {
    std::vector<int16_t> second;
    for (size_t i = 0; i + kFrameBytes <= sData.size(); i += kFrameBytes) {
        second.push_back(static_cast<int16_t>(static_cast<uint16_t>(
            static_cast<uint8_t>(sData[i + 2]) | static_cast<uint8_t>(sData[i + 3]) << 8)));
    }
    return second;
}
