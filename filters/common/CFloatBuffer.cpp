/*
 * Allocates the zero-filled window once at construction, with the cursor at the start; the
 * destructor frees it.
 */
#include "filters/common/CFloatBuffer.h"

#include "platform/LocalAlloc.h"

CFloatBuffer::CFloatBuffer(int n)
    : m_nSize(n),
      m_pfData(static_cast<float*>(LocalAlloc(LPTR, sizeof(float) * static_cast<unsigned>(n)))),
      m_pfCursor(m_pfData),
      m_pfEnd(m_pfData + n) {}

CFloatBuffer::~CFloatBuffer() {
    LocalFree(m_pfData);
}
