// An owned, fixed-size array of floats with a free cursor for its owner. Zero-filled on every
// resize; never grows by itself.
#pragma once

class CFloatArray {
public:
    CFloatArray() = default;
    CFloatArray(const CFloatArray&) = delete;
    CFloatArray& operator=(const CFloatArray&) = delete;
    ~CFloatArray();

    // Drops the old contents and holds n zeros; the cursor returns to the first element.
    void Resize(int n);
    // Resize(n), then copies n values from pfSource through the cursor (which ends at the end).
    // A null source leaves the zeros and the cursor at the start.
    void Assign(int n, const float* pfSource);

    int m_nSize = 0;
    float* m_pfData = nullptr;
    float* m_pfCursor = nullptr;
    float* m_pfEnd = nullptr;
};
