/*
 * Reads the feature flags once; HasSSE tests the announced bit before trying an SSE instruction.
 */
#include "filters/common/CCpuFeatures.h"

#include "platform/ProcessorFeatures.h"

CCpuFeatures::CCpuFeatures() : m_dwFlags(GetProcessorFeatureFlags()) {}

BOOL CCpuFeatures::HasSSE() const {
    if ((m_dwFlags & kSseFlag) == 0) {
        return FALSE;
    }
    return TrySseInstruction();
}
