// The processor's feature flags, read once at construction, and whether the single-precision
// vector path (SSE) can really run. The answer only picks a faster path with the same results.
#pragma once

#include "platform/BaseTypes.h"

class CCpuFeatures {
public:
    // EDX bit of identification leaf 1 that announces SSE.
    static constexpr unsigned int kSseFlag = 0x2000000;

    CCpuFeatures();

    // 1 when the processor announces SSE and a trial SSE instruction runs; else 0.
    BOOL HasSSE() const;

    unsigned int m_dwFlags;
};
