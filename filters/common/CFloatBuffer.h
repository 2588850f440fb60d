// A heap-created float window of fixed size, zero-filled, with a cursor that its owner moves and
// wraps itself (the filter banks use it as a circular sample window).
#pragma once

class CFloatBuffer {
public:
    explicit CFloatBuffer(int n);
    CFloatBuffer(const CFloatBuffer&) = delete;
    CFloatBuffer& operator=(const CFloatBuffer&) = delete;
    ~CFloatBuffer();

    int m_nSize;
    float* m_pfData;
    float* m_pfCursor;
    float* m_pfEnd;
};
