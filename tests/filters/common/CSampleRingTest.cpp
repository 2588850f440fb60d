/*
 * Checks CSampleRing as a bounded queue of int16_t samples sized by Resize. One test drives it
 * from a single thread through its full, empty and wrapping cases. The other runs one producer
 * thread against one consumer and checks that nothing is lost or reordered.
 */
#include "filters/common/CSampleRing.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CSampleRing, DropsWhenFullYieldsNothingWhenEmptyAndWraps) {
    CSampleRing ring;
    ring.Resize(4);
    int16_t nOut = 77;
    EXPECT_FALSE(ring.Pop(&nOut));
    EXPECT_EQ(nOut, 77);

    for (int16_t n = 1; n <= 4; ++n) {
        EXPECT_TRUE(ring.Push(n));
    }
    // A ring resized to 4 holds exactly four samples, so the fifth push is refused and the count
    // stays 4.
    EXPECT_FALSE(ring.Push(5));
    EXPECT_EQ(ring.Count(), 4);

    for (int16_t want : {1, 2}) {
        ASSERT_TRUE(ring.Pop(&nOut));
        EXPECT_EQ(nOut, want);
    }
    // The two pops freed two slots, so 6 and 7 wrap into them and are read after 3 and 4.
    EXPECT_TRUE(ring.Push(6));
    EXPECT_TRUE(ring.Push(7));
    for (int16_t want : {3, 4, 6, 7}) {
        ASSERT_TRUE(ring.Pop(&nOut));
        EXPECT_EQ(nOut, want);
    }
    EXPECT_EQ(ring.Count(), 0);
}

TEST(CSampleRing, OneProducerAndOneConsumerLoseAndReorderNothing) {
    // The producer retries on a full ring, so every sample must arrive, in order.
    constexpr int kSamples = 200000;
    CSampleRing ring;
    ring.Resize(4096);
    std::thread producer([&ring] {
        for (int i = 0; i < kSamples; ++i) {
            while (!ring.Push(static_cast<int16_t>(i))) {
                std::this_thread::yield();
            }
        }
    });
    int nReceived = 0;
    bool bInOrder = true;
    while (nReceived < kSamples) {
        int16_t n = 0;
        if (ring.Pop(&n)) {
            // Indices past 32767 wrap in the int16_t cast, so the expected value is cast the same
            // way.
            bInOrder = bInOrder && n == static_cast<int16_t>(nReceived);
            ++nReceived;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(bInOrder);
    EXPECT_EQ(ring.Count(), 0);
}

}  // namespace
