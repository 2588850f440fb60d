/*
 * Allocates the float array from the zero-filling allocator; Assign reuses Resize and copies
 * through the cursor.
 */
#include "filters/common/CFloatArray.h"

#include "platform/LocalAlloc.h"

CFloatArray::~CFloatArray() {
    LocalFree(m_pfData);
}

void CFloatArray::Resize(int n) {
    m_nSize = n;
    LocalFree(m_pfData);
    m_pfData = static_cast<float*>(LocalAlloc(LPTR, sizeof(float) * static_cast<unsigned>(n)));
    m_pfCursor = m_pfData;
    m_pfEnd = m_pfData + n;
}

void CFloatArray::Assign(int n, const float* pfSource) {
    Resize(n);
    if (pfSource == nullptr) {
        return;
    }
    // Copies exactly n values and leaves the cursor at m_pfEnd; for example, n = 3 copies
    // source[0..2].
    while (m_pfCursor < m_pfEnd) {
        *m_pfCursor++ = *pfSource++;
    }
}
