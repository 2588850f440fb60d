/*
 * Allocates the header's zero-filled data block and frees it with the buffer.
 */
#include "audio/CWaveBuffer.h"

#include "platform/LocalAlloc.h"

CWaveBuffer::CWaveBuffer(DWORD nSize)
    : m_header{static_cast<char*>(LocalAlloc(LPTR, nSize)), nSize, 0, 0, {0}, 0, nullptr, 0} {}

CWaveBuffer::~CWaveBuffer() {
    LocalFree(m_header.lpData);
}
