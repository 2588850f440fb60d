// Conversions between 16-bit little-endian PCM bytes and the filters' floats (same numeric
// scale, -32768 .. 32767).
#pragma once

#include <cstdint>

inline float SampleAt(const uint8_t* pb) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(pb[0] | (pb[1] << 8))));
}

// Clips to +-32767 (never -32768, so the output stays symmetric) and truncates toward zero. A
// value that is not a number becomes silence.
inline int16_t ToSample(float f) {
    if (f > 32767.0f) {
        return 32767;
    }
    if (f < -32767.0f) {
        return -32767;
    }
    if (f != f) {
        return 0;
    }
    return static_cast<int16_t>(f);
}
