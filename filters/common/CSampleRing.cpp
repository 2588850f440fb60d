/*
 * Allocates and frees the ring's zeroed samples; Resize also empties it by rewinding both
 * positions and zeroing the count.
 */
#include "filters/common/CSampleRing.h"

#include "platform/LocalAlloc.h"

CSampleRing::~CSampleRing() {
    LocalFree(m_pnData);
}

void CSampleRing::Resize(int n) {
    m_nCapacity = n;
    LocalFree(m_pnData);
    m_pnData = static_cast<int16_t*>(LocalAlloc(LPTR, sizeof(int16_t) * static_cast<unsigned>(n)));
    m_pnRead = m_pnWrite = m_pnData;
    m_pnEnd = m_pnData + n;
    m_nCount.store(0);
}
