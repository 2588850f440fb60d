// The 52-byte switch request record (thirteen 32-bit words, little-endian) that carries a
// function's on/off setting to the noise-cancellation driver and to the filter front end.
#pragma once

#include <cstdint>

struct FilterSetting {
    // Which function: 0 Hushline (noise reducer), 1 Zoomcone (beam-former), 2 the driver's third.
    static constexpr int32_t kHushline = 0;
    static constexpr int32_t kZoomcone = 1;

    int32_t nSelector;
    int32_t anWords1To2[2];
    // 0 off, non-zero on.
    int32_t nValue;
    int32_t anWords4To11[8];
    int32_t nWord12;
};

static_assert(sizeof(FilterSetting) == 52, "the record is thirteen 32-bit words");
