/*
 * Checks the small float containers used by the filters. CFloatQueue is a FIFO whose capacity is
 * size plus delay plus four and which starts holding delay zeros; Reset restores those zeros.
 * CDelayLine is a circular history read newest first, either one value at a time wrapping at
 * m_pfLast or four at a time through spare slots after FillSpare. CFloatArray is filled by Assign,
 * and CFloatBuffer is zeroed at construction.
 */
#include <vector>

#include <gtest/gtest.h>

#include "filters/common/CDelayLine.h"
#include "filters/common/CFloatArray.h"
#include "filters/common/CFloatBuffer.h"
#include "filters/common/CFloatQueue.h"

namespace {

TEST(CFloatQueue, DelayZerosComeFirstAndFullQueueDropsNewValues) {
    CFloatQueue queue;
    // Capacity is 4 + 2 + 4 = 10, and the two delay zeros are already counted.
    queue.Init(4, 2);
    EXPECT_EQ(queue.Capacity(), 10);
    EXPECT_EQ(queue.Count(), 2);

    // Eight pushes on top of the two zeros reach the capacity of 10.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FALSE(queue.IsFull());
        queue.Push(static_cast<float>(i));
    }
    EXPECT_TRUE(queue.IsFull());
    EXPECT_EQ(queue.Count(), 10);
    // A push into a full queue is dropped: the count stays 10 and 99 never comes out.
    queue.Push(99.0f);
    EXPECT_EQ(queue.Count(), 10);

    std::vector<float> popped;
    while (!queue.IsEmpty()) {
        popped.push_back(queue.Pop());
    }
    EXPECT_EQ(popped, (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(queue.Count(), 0);
}

TEST(CFloatQueue, PoppingTheLastValueMarksEmptySoTheNextPushIsAccepted) {
    CFloatQueue queue;
    // Capacity 1 + 0 + 4 = 5; after two pushes and two pops, read and write both sit at index 2.
    queue.Init(1, 0);
    queue.Push(1.0f);
    queue.Push(2.0f);
    EXPECT_EQ(queue.Pop(), 1.0f);
    EXPECT_EQ(queue.Pop(), 2.0f);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.IsFull());
    // Read and write now coincide in the middle of the array, and wrap-around still works.
    for (int i = 0; i < queue.Capacity(); ++i) {
        queue.Push(static_cast<float>(10 + i));
    }
    EXPECT_TRUE(queue.IsFull());
    for (int i = 0; i < queue.Capacity(); ++i) {
        EXPECT_EQ(queue.Pop(), static_cast<float>(10 + i));
    }
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(CFloatQueue, CapacityIsSizePlusDelayPlusFourAndResetRestoresTheDelay) {
    struct Case {
        int nSize, nDelay, nCapacity;
    };
    for (const Case& c :
         {Case{513, 0, 517}, Case{512, 0, 516}, Case{4096, 0, 4100}, Case{16, 8, 28}}) {
        CFloatQueue queue;
        queue.Init(c.nSize, c.nDelay);
        EXPECT_EQ(queue.Capacity(), c.nCapacity);
        queue.Push(5.0f);
        // After Reset the queue holds exactly nDelay zeros, so it is empty only when the delay is
        // zero.
        queue.Reset();
        EXPECT_EQ(queue.Count(), c.nDelay);
        EXPECT_EQ(queue.IsEmpty(), c.nDelay == 0);
    }
}

// Reads L values newest first, as an FIR loop does one at a time.
std::vector<float> WalkOneByOne(const CDelayLine& line) {
    std::vector<float> values;
    const float* p = line.Newest();
    for (int k = 0; k < line.m_nLength; ++k) {
        values.push_back(*p);
        // Newest first runs toward higher addresses, jumping from m_pfLast back to m_pfData.
        p = p == line.m_pfLast ? line.m_pfData : p + 1;
    }
    EXPECT_EQ(p, line.Newest()) << "a walk of L values ends where it started";
    return values;
}

// Reads L values newest first in groups of four through the spare slots, as the vector path does.
std::vector<float> WalkFourAtATime(CDelayLine& line) {
    // Groups of four run past m_pfLast, so FillSpare must come first; the walk matches
    // WalkOneByOne only if the spare slots mirror the start of the data.
    line.FillSpare();
    std::vector<float> values;
    const float* p = line.Newest();
    // Steps by four, so the test lengths of 4 and 12 give whole groups.
    for (int k = 0; k < line.m_nLength; k += 4) {
        values.insert(values.end(), p, p + 4);
        p += 4;
        if (p > line.m_pfLast) {
            // Steps back by one length, landing where the one-by-one walk would after wrapping.
            p -= line.m_nLength;
        }
    }
    return values;
}

TEST(CDelayLine, ReadsNewestFirstOneByOneAndFourAtATime) {
    CDelayLine line;
    line.Resize(4);
    // Five pushes into four slots overwrite the 1, leaving 5, 4, 3, 2.
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        line.Push(x);
    }
    const std::vector<float> expected{5, 4, 3, 2};
    EXPECT_EQ(WalkOneByOne(line), expected);
    EXPECT_EQ(WalkFourAtATime(line), expected);

    // A longer line, at every position of the cursor.
    CDelayLine longLine;
    longLine.Resize(12);
    for (int n = 1; n <= 40; ++n) {
        longLine.Push(static_cast<float>(n));
        std::vector<float> want;
        for (int k = 0; k < 12; ++k) {
            // Slots not yet written read as zero: after 3 pushes the wanted values are 3, 2, 1,
            // then nine zeros.
            want.push_back(n - k > 0 ? static_cast<float>(n - k) : 0.0f);
        }
        ASSERT_EQ(WalkOneByOne(longLine), want) << "after " << n << " pushes";
        ASSERT_EQ(WalkFourAtATime(longLine), want) << "after " << n << " pushes";
    }
}

TEST(CDelayLine, RewindKeepsTheHistoryAndRestartsAtTheLastSlot) {
    CDelayLine line;
    line.Resize(4);
    for (float x : {1.0f, 2.0f, 3.0f}) {
        line.Push(x);
    }
    line.Rewind();
    EXPECT_EQ(line.m_pfCursor, line.m_pfData + 3);
    EXPECT_EQ(line.m_pfCursor, line.m_pfLast);
    // The pushes filled indices 3, 2, 1 in turn, so each push moves the cursor down one slot.
    EXPECT_EQ(std::vector<float>(line.m_pfData, line.m_pfData + 4),
              (std::vector<float>{0, 3, 2, 1}));
}

TEST(CFloatArray, ResizeAndAssign) {
    CFloatArray array;
    EXPECT_EQ(array.m_pfData, nullptr);

    const float source[3] = {1.5f, -2.0f, 3.25f};
    // Assign with a source copies it and leaves the cursor at the end.
    array.Assign(3, source);
    EXPECT_EQ(array.m_pfCursor, array.m_pfEnd);
    EXPECT_EQ(std::vector<float>(array.m_pfData, array.m_pfEnd),
              std::vector<float>(source, source + 3));

    // Assign with nullptr sizes the array, zero-fills it and puts the cursor at the start.
    array.Assign(5, nullptr);
    EXPECT_EQ(array.m_nSize, 5);
    EXPECT_EQ(array.m_pfCursor, array.m_pfData);
    EXPECT_EQ(std::vector<float>(array.m_pfData, array.m_pfEnd), std::vector<float>(5, 0.0f));
}

TEST(CFloatBuffer, StartsZeroedWithTheCursorAtTheStart) {
    CFloatBuffer buffer(256);
    EXPECT_EQ(buffer.m_pfCursor, buffer.m_pfData);
    EXPECT_EQ(buffer.m_pfEnd, buffer.m_pfData + 256);
    EXPECT_EQ(std::vector<float>(buffer.m_pfData, buffer.m_pfEnd), std::vector<float>(256, 0.0f));
}

}  // namespace
