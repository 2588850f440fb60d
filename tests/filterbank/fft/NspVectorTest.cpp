// The vector routines on valid arguments: exact counts, and the copy's last-to-first order.
#include <gtest/gtest.h>

#include "filterbank/fft/NspVector.h"
#include "tests/filterbank/fft/FftTestSupport.h"

namespace {

TEST(NspcbCopyTest, CopiesExactlyNValues) {
    const ComplexVector src = RandomSignal(8, 21u);
    ComplexVector dst(9, FloatComplex{5.0f, 5.0f});
    nspcbCopy(src.data(), dst.data(), 8);
    EXPECT_TRUE(SameBits(ComplexVector(dst.begin(), dst.begin() + 8), src));
    EXPECT_EQ(dst[8].re, 5.0f);
    EXPECT_EQ(dst[8].im, 5.0f);
}

TEST(NspcbCopyTest, LastToFirstShiftsUpWithinOneArray) {
    // Copying from the last value down, a copy one place up inside the same array never reads
    // a value it has already overwritten.
    ComplexVector values = RandomSignal(6, 22u);
    const ComplexVector original = values;
    nspcbCopy(values.data(), values.data() + 1, 5);
    EXPECT_TRUE(SameBits(ComplexVector(values.begin() + 1, values.end()),
                         ComplexVector(original.begin(), original.begin() + 5)));
    EXPECT_TRUE(SameBits(ComplexVector(values.begin(), values.begin() + 1),
                         ComplexVector(original.begin(), original.begin() + 1)));
}

TEST(NspsbMpy1Test, MultipliesExactlyNValues) {
    float values[5] = {1.0f, -2.0f, 0.5f, 3.0f, 7.0f};
    nspsbMpy1(0.25f, values, 4);
    EXPECT_EQ(values[0], 0.25f);
    EXPECT_EQ(values[1], -0.5f);
    EXPECT_EQ(values[2], 0.125f);
    EXPECT_EQ(values[3], 0.75f);
    EXPECT_EQ(values[4], 7.0f);
}

}  // namespace
