// The transforms against the double-precision DFT: every order 0..12, both entry points, both
// directions, with and without scaling and bit-reversed input or output; round trips; the
// definition's simple cases; two orders past the precomputed twiddle tables.
#include <gtest/gtest.h>

#include "filterbank/fft/NspFft.h"
#include "tests/filterbank/fft/FftTestSupport.h"

namespace {

// Orders 0 through 12 run as parameters. Orders 13 and 14 are tested separately, once each,
// further down.
constexpr int kMaxTestedOrder = 12;

class NspFftOrderTest : public testing::TestWithParam<int> {
protected:
    int Order() const { return GetParam(); }
    size_t Count() const { return size_t{1} << Order(); }
};

// Nine flag sets cover both directions, scaling on and off, and bit-reversed input or output. Each
// set is checked through both entry points against the same expected array.
TEST_P(NspFftOrderTest, MatchesReferenceForEveryFlagCombination) {
    const int nFlagSets[] = {
        FFT_FORWARD,
        FFT_INVERSE,
        FFT_INVERSE | FFT_NO_SCALE,
        FFT_FORWARD | FFT_IN_BITREV,
        FFT_FORWARD | FFT_OUT_BITREV,
        FFT_INVERSE | FFT_IN_BITREV,
        FFT_INVERSE | FFT_OUT_BITREV,
        FFT_INVERSE | FFT_NO_SCALE | FFT_IN_BITREV,
        FFT_INVERSE | FFT_NO_SCALE | FFT_OUT_BITREV,
    };
    const ComplexVector x = RandomSignal(Count(), 1000u + static_cast<unsigned>(Order()));
    const double dTolerance = TransformTolerance(Order());
    for (const int nFlags : nFlagSets) {
        SCOPED_TRACE("flags " + std::to_string(nFlags));
        const ReferenceVector expected = ExpectedTransform(x, Order(), nFlags);

        ComplexVector inPlace = x;
        nspcFft(inPlace.data(), Order(), nFlags);
        EXPECT_LE(RelativeError(inPlace, expected), dTolerance) << "nspcFft";

        const ComplexVector input = x;
        // The output is pre-filled with -7 + 7j, so any value the transform fails to write shows
        // up as a large error.
        ComplexVector output(Count(), FloatComplex{-7.0f, 7.0f});
        nspcFftNip(input.data(), output.data(), Order(), nFlags);
        EXPECT_LE(RelativeError(output, expected), dTolerance) << "nspcFftNip";
        // The out-of-place entry must leave its input bit for bit as it was.
        EXPECT_TRUE(SameBits(input, x)) << "nspcFftNip changed its input";
    }
}

// FFT_NO_BITREV must produce exactly the bits of a call that sets no bit-reversal flag at all, for
// both directions and both entry points.
TEST_P(NspFftOrderTest, NoBitReversalFlagChangesNothing) {
    const ComplexVector x = RandomSignal(Count(), 2000u + static_cast<unsigned>(Order()));
    for (const int nDirection : {FFT_FORWARD, FFT_INVERSE}) {
        ComplexVector plain = x;
        ComplexVector flagged = x;
        nspcFft(plain.data(), Order(), nDirection);
        nspcFft(flagged.data(), Order(), nDirection | FFT_NO_BITREV);
        EXPECT_TRUE(SameBits(plain, flagged)) << "nspcFft, direction " << nDirection;

        ComplexVector plainOut(Count());
        ComplexVector flaggedOut(Count());
        nspcFftNip(x.data(), plainOut.data(), Order(), nDirection);
        nspcFftNip(x.data(), flaggedOut.data(), Order(), nDirection | FFT_NO_BITREV);
        EXPECT_TRUE(SameBits(plainOut, flaggedOut)) << "nspcFftNip, direction " << nDirection;
    }
}

// A forward transform followed by a scaled inverse returns x. An unscaled inverse returns N times
// x; at order 3, for example, each value comes back multiplied by 8.
TEST_P(NspFftOrderTest, ForwardThenInverseRestoresInput) {
    const ComplexVector x = RandomSignal(Count(), 3000u + static_cast<unsigned>(Order()));
    const ReferenceVector original = ToReference(x);
    // Two transforms: the bounds of both add up, relative to the same norm.
    const double dTolerance = 2.0 * TransformTolerance(Order());

    ComplexVector spectrum = x;
    nspcFft(spectrum.data(), Order(), FFT_FORWARD);
    ComplexVector restored(Count());
    nspcFftNip(spectrum.data(), restored.data(), Order(), FFT_INVERSE);
    EXPECT_LE(RelativeError(restored, original), dTolerance);

    // The out-of-place inverse left spectrum unchanged, so it still holds the forward result here.
    nspcFft(spectrum.data(), Order(), FFT_INVERSE | FFT_NO_SCALE);
    ReferenceVector scaled = original;
    for (auto& v : scaled) {
        v *= static_cast<double>(Count());
    }
    EXPECT_LE(RelativeError(spectrum, scaled), dTolerance);
}

// A unit impulse at index 0 contributes the factor 1 to every bin, so the forward transform is all
// ones.
TEST_P(NspFftOrderTest, UnitImpulseGivesAllOnes) {
    ComplexVector x(Count(), FloatComplex{0.0f, 0.0f});
    x[0] = {1.0f, 0.0f};
    const ReferenceVector ones(Count(), 1.0);
    nspcFft(x.data(), Order(), FFT_FORWARD);
    EXPECT_LE(RelativeError(x, ones), TransformTolerance(Order()));
}

// The input is e^(j 2 pi n / N). The forward sum of e^(j 2 pi n (1 - k) / N) is N at k = 1 and 0
// everywhere else. At N = 4 the expected array is 0, 4, 0, 0.
TEST_P(NspFftOrderTest, FirstHarmonicLandsInBinOne) {
    ComplexVector x(Count());
    for (size_t n = 0; n < Count(); ++n) {
        const std::complex<double> v =
            std::polar(1.0, kTestTwoPi * static_cast<double>(n) / static_cast<double>(Count()));
        x[n] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
    }
    // At order 0 the harmonic is the constant 1 and bin 1 is bin 0.
    ReferenceVector expected(Count(), 0.0);
    // At order 0 Count() is 1, so this index is 0 and the expected value is 1.
    expected[Count() > 1 ? 1 : 0] = static_cast<double>(Count());
    ComplexVector output(Count());
    nspcFftNip(x.data(), output.data(), Order(), FFT_FORWARD);
    // The input itself is rounded to float: one more rounding unit relative to the norm.
    EXPECT_LE(RelativeError(output, expected), TransformTolerance(Order()) + kFftEpsilon);
}

// Passing the same pointer as input and output must match the in-place routine bit for bit.
TEST_P(NspFftOrderTest, SameArrayGivenToNipTransformsInPlace) {
    const ComplexVector x = RandomSignal(Count(), 4000u + static_cast<unsigned>(Order()));
    ComplexVector viaNip = x;
    ComplexVector viaInPlace = x;
    nspcFftNip(viaNip.data(), viaNip.data(), Order(), FFT_INVERSE);
    nspcFft(viaInPlace.data(), Order(), FFT_INVERSE);
    EXPECT_TRUE(SameBits(viaNip, viaInPlace));
}

INSTANTIATE_TEST_SUITE_P(Orders, NspFftOrderTest, testing::Range(0, kMaxTestedOrder + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "order" + std::to_string(info.param);
                         });

// Orders above 12 generate the twiddles of their longest passes instead of reading tables.
TEST(NspFftLongOrderTest, GeneratedTwiddlePassesMatchReference) {
    // Both orders go through both entry points, each against its own reference.
    for (const int nOrder : {13, 14}) {
        SCOPED_TRACE("order " + std::to_string(nOrder));
        const size_t nCount = size_t{1} << nOrder;
        const ComplexVector x = RandomSignal(nCount, 5000u + static_cast<unsigned>(nOrder));
        ComplexVector forward = x;
        nspcFft(forward.data(), nOrder, FFT_FORWARD);
        EXPECT_LE(RelativeError(forward, ExpectedTransform(x, nOrder, FFT_FORWARD)),
                  TransformTolerance(nOrder));
        ComplexVector inverse(nCount);
        nspcFftNip(x.data(), inverse.data(), nOrder, FFT_INVERSE);
        EXPECT_LE(RelativeError(inverse, ExpectedTransform(x, nOrder, FFT_INVERSE)),
                  TransformTolerance(nOrder));
        // The tables for this order are released so the large orders do not stay in the cache
        // after this test.
        nspcFft(nullptr, nOrder, FFT_FREE);
    }
}

}  // namespace
