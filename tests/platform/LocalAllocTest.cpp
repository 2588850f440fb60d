/*
 * Checks that LocalAlloc with LPTR returns zero-filled memory and that LocalFree returns null,
 * also for a null pointer. Two zero-byte requests must still give distinct non-null pointers.
 */
#include "platform/LocalAlloc.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalAlloc, ZeroInitFillsWithZerosAndFreeReturnsNull) {
    constexpr std::size_t kBytes = 4096;
    auto* pBytes = static_cast<unsigned char*>(LocalAlloc(LPTR, kBytes));
    ASSERT_NE(pBytes, nullptr);
    for (std::size_t i = 0; i < kBytes; ++i) {
        ASSERT_EQ(pBytes[i], 0) << "byte " << i;
    }
    EXPECT_EQ(LocalFree(pBytes), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(LocalAlloc, ZeroSizedRequestsYieldDistinctPointers) {
    void* pA = LocalAlloc(LPTR, 0);
    void* pB = LocalAlloc(LPTR, 0);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_NE(pA, pB);
    LocalFree(pA);
    LocalFree(pB);
}

}  // namespace
