#include "filters/common/CCpuFeatures.h"

#include <gtest/gtest.h>

namespace {

TEST(CCpuFeatures, SseDecisionFollowsTheFlagAndTheTrial) {
    CCpuFeatures features;
#if defined(__x86_64__)
    EXPECT_NE(features.m_dwFlags & CCpuFeatures::kSseFlag, 0u);
    EXPECT_EQ(features.HasSSE(), TRUE);
#else
    EXPECT_EQ(features.HasSSE(), FALSE);
#endif
    // Without the flag the trial is never made.
    features.m_dwFlags &= ~CCpuFeatures::kSseFlag;
    EXPECT_EQ(features.HasSSE(), FALSE);
}

}  // namespace
