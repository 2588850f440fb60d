#include "platform/ProcessorFeatures.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessorFeatures, ReportsWhatThisProcessorHas) {
#if defined(__x86_64__)
    // Every x86-64 processor has SSE and SSE2, and the system enables their register state.
    constexpr unsigned int kSse = 1u << 25;
    constexpr unsigned int kSse2 = 1u << 26;
    EXPECT_EQ(GetProcessorFeatureFlags() & (kSse | kSse2), kSse | kSse2);
    EXPECT_EQ(TrySseInstruction(), 1);
    // The trial restores the previous handler, so a second trial behaves the same.
    EXPECT_EQ(TrySseInstruction(), 1);
#else
    EXPECT_EQ(GetProcessorFeatureFlags(), 0u);
    EXPECT_EQ(TrySseInstruction(), 0);
#endif
}

}  // namespace
