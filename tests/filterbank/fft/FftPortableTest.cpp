// The transforms built with the plain-array four-lane vectors that processors without SSE2 get,
// against the DFT reference: the same kernels through the other vector implementation.
#include <gtest/gtest.h>

#include "filterbank/fft/NspFft.h"
#include "tests/filterbank/fft/FftTestSupport.h"

namespace {

// Through the register-resident kernels, the tabled passes and one generated pass.
constexpr int kMaxPortableOrder = 13;

class FftPortableTest : public testing::TestWithParam<int> {};

TEST_P(FftPortableTest, MatchesReference) {
    const int nOrder = GetParam();
    const size_t nCount = size_t{1} << nOrder;
    const ComplexVector x = RandomSignal(nCount, 6000u + static_cast<unsigned>(nOrder));
    for (const int nFlags : {FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_NO_SCALE,
                             FFT_FORWARD | FFT_IN_BITREV, FFT_INVERSE | FFT_OUT_BITREV}) {
        SCOPED_TRACE("flags " + std::to_string(nFlags));
        const ReferenceVector expected = ExpectedTransform(x, nOrder, nFlags);
        ComplexVector inPlace = x;
        nspcFft(inPlace.data(), nOrder, nFlags);
        EXPECT_LE(RelativeError(inPlace, expected), TransformTolerance(nOrder)) << "nspcFft";
        ComplexVector output(nCount);
        nspcFftNip(x.data(), output.data(), nOrder, nFlags);
        EXPECT_LE(RelativeError(output, expected), TransformTolerance(nOrder)) << "nspcFftNip";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FftPortableTest, testing::Range(0, kMaxPortableOrder + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "order" + std::to_string(info.param);
                         });

}  // namespace
