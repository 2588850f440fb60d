// The per-order table cache: built by set-up or first use, released per order, rebuilt after a
// release, and flushed and retried once when an allocation fails (failures injected through the
// cache's test seam), with "No working Twd memory" when the retry fails too.
#include <gtest/gtest.h>

#include "filterbank/fft/FftTables.h"
#include "filterbank/fft/NspFft.h"
#include "tests/filterbank/fft/FftTestSupport.h"

namespace {

// Order 6 gives 64 values. The cache checks below use orders 3, 4, 5 and 9, so asserting on order
// 6 never collides with them.
constexpr int kOrder = 6;
constexpr size_t kCount = size_t{1} << kOrder;

// Starts from an empty cache and leaves no injected failure behind.
class FftTableCacheTest : public testing::Test {
protected:
    // Each test starts with every order unbuilt, so the assertions that an order is not built
    // depend only on what that test does.
    void SetUp() override { FftTableFlush(); }
    // Clearing the injected count before flushing means a test that stops early cannot carry a
    // pending failure into the next test.
    void TearDown() override {
        FftTableFailAllocations(0);
        FftTableFlush();
    }
};

// Set-up builds only the order it names, and a transform builds its own order on first use. A
// release drops only its order, through either entry point, and leaves the others built.
TEST_F(FftTableCacheTest, InitBuildsFirstUseBuildsFreeReleases) {
    nspcFft(nullptr, 4, FFT_INIT);
    EXPECT_TRUE(FftTableIsBuilt(4));
    EXPECT_FALSE(FftTableIsBuilt(5));

    ComplexVector x = RandomSignal(32, 31u);
    ComplexVector y(32);
    nspcFftNip(x.data(), y.data(), 5, FFT_INVERSE);
    EXPECT_TRUE(FftTableIsBuilt(5));

    // Release skips the direction check, so both direction bits together are accepted here and not
    // reported.
    nspcFft(nullptr, 4, FFT_FREE | FFT_FORWARD | FFT_INVERSE);
    EXPECT_FALSE(FftTableIsBuilt(4));
    EXPECT_TRUE(FftTableIsBuilt(5));
    nspcFftNip(nullptr, nullptr, 5, FFT_FREE);
    EXPECT_FALSE(FftTableIsBuilt(5));
}

// The rebuilt tables must give the same bits as the first build, not just a result within
// tolerance.
TEST_F(FftTableCacheTest, TransformAfterReleaseRebuildsAndStaysCorrect) {
    const ComplexVector x = RandomSignal(kCount, 32u);
    ComplexVector before = x;
    nspcFft(before.data(), kOrder, FFT_FORWARD);
    nspcFft(nullptr, kOrder, FFT_FREE);
    ComplexVector after = x;
    nspcFft(after.data(), kOrder, FFT_FORWARD);
    EXPECT_TRUE(FftTableIsBuilt(kOrder));
    EXPECT_TRUE(SameBits(before, after));
}

// Orders 3 and 9 are built first so the flush becomes visible. One injected failure makes the
// first attempt for order 6 fail. The cache then drops every order, retries once and succeeds, and
// no report is made.
TEST_F(FftTableCacheTest, FailedAllocationFlushesEverythingAndRetriesOnce) {
    nspcFft(nullptr, 3, FFT_INIT);
    nspcFft(nullptr, 9, FFT_INIT);
    CErrorCapture capture;
    FftTableFailAllocations(1);

    const ComplexVector x = RandomSignal(kCount, 33u);
    ComplexVector y = x;
    nspcFft(y.data(), kOrder, FFT_FORWARD);

    EXPECT_TRUE(CErrorCapture::Reports().empty());
    EXPECT_TRUE(FftTableIsBuilt(kOrder));
    EXPECT_FALSE(FftTableIsBuilt(3));
    EXPECT_FALSE(FftTableIsBuilt(9));
    // ReferenceDft with sign -1 and scale 1 is the unscaled forward transform, the same reference
    // ExpectedTransform gives for FFT_FORWARD.
    EXPECT_LE(RelativeError(y, ReferenceDft(ToReference(x), -1, 1.0)), TransformTolerance(kOrder));
}

// Two injected failures make both the first attempt and the retry fail. Each case has its own
// capture, so the report list starts empty each time. The set-up case reports under the in-place
// routine's name.
TEST_F(FftTableCacheTest, SecondFailureReportsOutOfMemoryAndLeavesDataAlone) {
    struct CCase {
        const char* m_pszRoutine;
        void (*m_call)(FloatComplex* pIn, FloatComplex* pOut);
    };
    const CCase cases[] = {
        {"nspcFft", [](FloatComplex* pIn, FloatComplex*) { nspcFft(pIn, kOrder, FFT_FORWARD); }},
        {"nspcFftNip",
         [](FloatComplex* pIn, FloatComplex* pOut) { nspcFftNip(pIn, pOut, kOrder, FFT_INVERSE); }},
        // Set-up fails the same way.
        {"nspcFft", [](FloatComplex*, FloatComplex*) { nspcFft(nullptr, kOrder, FFT_INIT); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_pszRoutine);
        CErrorCapture capture;
        ComplexVector in = RandomSignal(kCount, 34u);
        ComplexVector out = RandomSignal(kCount, 35u);
        const ComplexVector inBefore = in;
        const ComplexVector outBefore = out;
        // This is re-armed inside the loop, so every case meets both failures and none depends on
        // what an earlier case left behind.
        FftTableFailAllocations(2);

        c.m_call(in.data(), out.data());

        ASSERT_EQ(CErrorCapture::Reports().size(), 1u);
        const CErrorReport& report = CErrorCapture::Reports()[0];
        EXPECT_EQ(report.m_nStatus, NSP_StsNoMem);
        EXPECT_EQ(report.m_strRoutine, c.m_pszRoutine);
        EXPECT_EQ(report.m_strMessage, "No working Twd memory");
        EXPECT_EQ(report.m_strFile, "nspffts.c");
        EXPECT_EQ(nspGetLastStatus(), NSP_StsNoMem);
        // A failed build leaves the order unbuilt, and the input and output arrays keep their
        // exact bits.
        EXPECT_FALSE(FftTableIsBuilt(kOrder));
        EXPECT_TRUE(SameBits(in, inBefore));
        EXPECT_TRUE(SameBits(out, outBefore));
    }
    // Memory back: the next call builds and transforms.
    CErrorCapture capture;
    ComplexVector y = RandomSignal(kCount, 36u);
    // No injected failure is left by now, so this call builds order 6 on its first attempt and
    // makes no report.
    nspcFft(y.data(), kOrder, FFT_FORWARD);
    EXPECT_TRUE(CErrorCapture::Reports().empty());
    EXPECT_TRUE(FftTableIsBuilt(kOrder));
}

// No capture is installed, so the default hook and mode apply. The failures are injected inside
// the death-test statement, so only the child process sees them. The report ends the child with
// status 1 and an empty standard error output.
TEST_F(FftTableCacheTest, OutOfMemoryUnderDefaultHookEndsProcess) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    FloatComplex samps[kCount] = {};
    EXPECT_EXIT(
        {
            FftTableFailAllocations(2);
            nspcFft(samps, kOrder, FFT_FORWARD);
        },
        testing::ExitedWithCode(1), "^$");
}

}  // namespace
