/*
 * Frees and reallocates the delay line's zeroed storage.
 */
#include "filters/common/CDelayLine.h"

#include "platform/LocalAlloc.h"

CDelayLine::~CDelayLine() {
    LocalFree(m_pfData);
}

void CDelayLine::Resize(int n) {
    // Set before Rewind, which reads the length to place the cursor and the last slot.
    m_nLength = n;
    LocalFree(m_pfData);
    // The kSpare extra floats keep FillSpare's writes inside the block.
    m_pfData =
        static_cast<float*>(LocalAlloc(LPTR, sizeof(float) * static_cast<unsigned>(n + kSpare)));
    Rewind();
}
