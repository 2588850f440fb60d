// Argument checks of the transforms and vector routines: each failed check reports its status,
// routine, text and source file through the hook and leaves the data alone; the checks run in
// their fixed order; set-up and release calls skip the checks that do not concern them; under
// the default hook an error ends the process with status 1 and prints nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "filterbank/fft/NspFft.h"
#include "filterbank/fft/NspVector.h"
#include "tests/filterbank/fft/FftTestSupport.h"

namespace {

// Order 5 gives 32 values, a valid order that leaves each case with only the one bad argument it
// means to test.
constexpr int kOrder = 5;
constexpr size_t kCount = size_t{1} << kOrder;

// Buffers a call may touch; they must hold the same bits after a rejected call.
struct CBuffers {
    // Fixed seeds make the two buffers different and repeatable, so a rejected call that swapped
    // or copied them would be caught.
    ComplexVector m_in = RandomSignal(kCount, 11u);
    ComplexVector m_out = RandomSignal(kCount, 12u);
    FloatComplex* In() { return m_in.data(); }
    FloatComplex* Out() { return m_out.data(); }
    // This is a float pointer into m_out, so a rejected nspsbMpy1 call can be checked through the
    // same bitwise comparison of m_out.
    float* OutFloats() { return &m_out[0].re; }
};

// Each case holds one call that must be rejected and the exact status, routine, message and source
// file the hook must receive.
struct CCheckCase {
    const char* m_pszName;
    std::function<void(CBuffers&)> m_call;
    int m_nStatus;
    const char* m_pszRoutine;
    const char* m_pszMessage;
    const char* m_pszFile;
};

// GoogleTest prints a parameter with this when a case fails, so the case name appears instead of
// the raw bytes of the struct.
void PrintTo(const CCheckCase& check, std::ostream* pOut) {
    *pOut << check.m_pszName;
}

constexpr const char* kFftFile = "nspffts.c";
constexpr const char* kArithFile = "nsparith.c";
// These texts are compared character for character with the message that reaches the hook.
constexpr const char* kForwardAndInverse = "(flags & 1) && (flags & 2)";
constexpr const char* kNoDirection = "(flags & 1)==0 && (flags & 2)==0";
constexpr const char* kInAndOutBitRev = "(flags & 64) && (flags & 128)";
constexpr const char* kInBitRevAndNone = "(flags & 64) && (flags & 32)";
constexpr const char* kNoneAndOutBitRev = "(flags & 32) && (flags & 128)";

// Where a case breaks two arguments at once, the expected message is the one from the check that
// must run first. That fixes the order: order, then the data pointers, then the direction bits,
// then the bit-reversal pairs.
std::vector<CCheckCase> CheckCases() {
    // These are short names used only to keep the case table readable.
    const int F = FFT_FORWARD;
    const int I = FFT_INVERSE;
    return {
        // nspcFft, and the order of its checks: order before samps before flags.
        {"FftNegativeOrder", [](CBuffers& b) { nspcFft(b.In(), -1, F); }, NSP_StsBadArg, "nspcFft",
         "order<0", kFftFile},
        {"FftMinimumOrder", [](CBuffers& b) { nspcFft(b.In(), INT32_MIN, F); }, NSP_StsBadArg,
         "nspcFft", "order<0", kFftFile},
        {"FftOrderBeforeSamps", [](CBuffers&) { nspcFft(nullptr, -1, F | I); }, NSP_StsBadArg,
         "nspcFft", "order<0", kFftFile},
        {"FftOrder32", [](CBuffers& b) { nspcFft(b.In(), 32, F); }, NSP_StsBadArg, "nspcFft",
         "order>31", kFftFile},
        {"FftNullSamps", [](CBuffers&) { nspcFft(nullptr, kOrder, F); }, NSP_StsBadArg, "nspcFft",
         "samps==0", kFftFile},
        {"FftSampsBeforeFlags", [](CBuffers&) { nspcFft(nullptr, kOrder, F | I); }, NSP_StsBadArg,
         "nspcFft", "samps==0", kFftFile},
        {"FftBothDirections", [](CBuffers& b) { nspcFft(b.In(), kOrder, F | I); }, NSP_StsBadArg,
         "nspcFft", kForwardAndInverse, kFftFile},
        {"FftDirectionBeforeBitRev",
         [](CBuffers& b) { nspcFft(b.In(), kOrder, F | I | FFT_IN_BITREV | FFT_OUT_BITREV); },
         NSP_StsBadArg, "nspcFft", kForwardAndInverse, kFftFile},
        {"FftNoDirection", [](CBuffers& b) { nspcFft(b.In(), kOrder, 0); }, NSP_StsBadArg,
         "nspcFft", kNoDirection, kFftFile},
        {"FftNoDirectionButScale", [](CBuffers& b) { nspcFft(b.In(), kOrder, FFT_NO_SCALE); },
         NSP_StsBadArg, "nspcFft", kNoDirection, kFftFile},
        {"FftInAndOutBitRev",
         [](CBuffers& b) { nspcFft(b.In(), kOrder, F | FFT_IN_BITREV | FFT_OUT_BITREV); },
         NSP_StsBadArg, "nspcFft", kInAndOutBitRev, kFftFile},
        {"FftAllThreeBitRevFlags",
         [](CBuffers& b) {
             // With all three bit-reversal flags set, the in-and-out pair is the one reported, so
             // it is checked before the two pairs involving FFT_NO_BITREV.
             nspcFft(b.In(), kOrder, F | FFT_NO_BITREV | FFT_IN_BITREV | FFT_OUT_BITREV);
         },
         NSP_StsBadArg, "nspcFft", kInAndOutBitRev, kFftFile},
        {"FftInBitRevAndNone",
         [](CBuffers& b) { nspcFft(b.In(), kOrder, I | FFT_IN_BITREV | FFT_NO_BITREV); },
         NSP_StsBadArg, "nspcFft", kInBitRevAndNone, kFftFile},
        {"FftNoneAndOutBitRev",
         [](CBuffers& b) { nspcFft(b.In(), kOrder, F | FFT_NO_BITREV | FFT_OUT_BITREV); },
         NSP_StsBadArg, "nspcFft", kNoneAndOutBitRev, kFftFile},
        {"FftOrder0StillChecksFlags", [](CBuffers& b) { nspcFft(b.In(), 0, F | I); }, NSP_StsBadArg,
         "nspcFft", kForwardAndInverse, kFftFile},
        {"FftOrder31NullSamps", [](CBuffers&) { nspcFft(nullptr, 31, F); }, NSP_StsBadArg,
         "nspcFft", "samps==0", kFftFile},
        // nspcFftNip: inSamps before outSamps.
        {"NipNegativeOrder", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), -3, I); }, NSP_StsBadArg,
         "nspcFftNip", "order<0", kFftFile},
        {"NipOrder32", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), 32, I); }, NSP_StsBadArg,
         "nspcFftNip", "order>31", kFftFile},
        {"NipMaximumOrder", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), INT32_MAX, I); },
         NSP_StsBadArg, "nspcFftNip", "order>31", kFftFile},
        {"NipNullIn", [](CBuffers& b) { nspcFftNip(nullptr, b.Out(), kOrder, I); }, NSP_StsBadArg,
         "nspcFftNip", "inSamps==0", kFftFile},
        {"NipInBeforeOut", [](CBuffers&) { nspcFftNip(nullptr, nullptr, kOrder, I); },
         NSP_StsBadArg, "nspcFftNip", "inSamps==0", kFftFile},
        {"NipNullOut", [](CBuffers& b) { nspcFftNip(b.In(), nullptr, kOrder, I); }, NSP_StsBadArg,
         "nspcFftNip", "outSamps==0", kFftFile},
        {"NipOutBeforeFlags", [](CBuffers& b) { nspcFftNip(b.In(), nullptr, kOrder, 0); },
         NSP_StsBadArg, "nspcFftNip", "outSamps==0", kFftFile},
        {"NipBothDirections", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), kOrder, F | I); },
         NSP_StsBadArg, "nspcFftNip", kForwardAndInverse, kFftFile},
        {"NipNoDirection", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), kOrder, 0); },
         NSP_StsBadArg, "nspcFftNip", kNoDirection, kFftFile},
        {"NipInAndOutBitRev",
         [](CBuffers& b) {
             // The out-of-place routine checks the same three bit-reversal pairs as the in-place
             // one, under its own routine name.
             nspcFftNip(b.In(), b.Out(), kOrder, I | FFT_IN_BITREV | FFT_OUT_BITREV);
         },
         NSP_StsBadArg, "nspcFftNip", kInAndOutBitRev, kFftFile},
        {"NipInBitRevAndNone",
         [](CBuffers& b) {
             nspcFftNip(b.In(), b.Out(), kOrder, F | FFT_IN_BITREV | FFT_NO_BITREV);
         },
         NSP_StsBadArg, "nspcFftNip", kInBitRevAndNone, kFftFile},
        {"NipNoneAndOutBitRev",
         [](CBuffers& b) {
             nspcFftNip(b.In(), b.Out(), kOrder, I | FFT_NO_BITREV | FFT_OUT_BITREV);
         },
         NSP_StsBadArg, "nspcFftNip", kNoneAndOutBitRev, kFftFile},
        {"NipOrder0StillChecksFlags", [](CBuffers& b) { nspcFftNip(b.In(), b.Out(), 0, 0); },
         NSP_StsBadArg, "nspcFftNip", kNoDirection, kFftFile},
        // The vector routines: count first, then source, then destination.
        {"CopyZeroCount", [](CBuffers& b) { nspcbCopy(b.In(), b.Out(), 0); }, NSP_StsBadArg,
         "nspcbCopy", "n<=0", kArithFile},
        {"CopyCountBeforePointers", [](CBuffers&) { nspcbCopy(nullptr, nullptr, -1); },
         NSP_StsBadArg, "nspcbCopy", "n<=0", kArithFile},
        {"CopyNullSource", [](CBuffers& b) { nspcbCopy(nullptr, b.Out(), 4); }, NSP_StsBadArg,
         "nspcbCopy", "src==0", kArithFile},
        {"CopySourceBeforeDestination", [](CBuffers&) { nspcbCopy(nullptr, nullptr, 4); },
         NSP_StsBadArg, "nspcbCopy", "src==0", kArithFile},
        {"CopyNullDestination", [](CBuffers& b) { nspcbCopy(b.In(), nullptr, 4); }, NSP_StsBadArg,
         "nspcbCopy", "dst==0", kArithFile},
        {"MultiplyZeroCount", [](CBuffers& b) { nspsbMpy1(2.0f, b.OutFloats(), 0); }, NSP_StsBadArg,
         "nspsbMpy1", "n<=0", kArithFile},
        {"MultiplyCountBeforePointer", [](CBuffers&) { nspsbMpy1(2.0f, nullptr, -8); },
         NSP_StsBadArg, "nspsbMpy1", "n<=0", kArithFile},
        {"MultiplyNullDestination", [](CBuffers&) { nspsbMpy1(2.0f, nullptr, 8); }, NSP_StsBadArg,
         "nspsbMpy1", "dst==0", kArithFile},
    };
}

class NspCheckTest : public testing::TestWithParam<CCheckCase> {};

// The capture switches to return mode, so a rejected call comes back instead of ending the
// process. The test then checks the single report, the last status and the untouched buffers.
TEST_P(NspCheckTest, ReportsThroughHookAndLeavesDataAlone) {
    const CCheckCase& check = GetParam();
    CBuffers buffers;
    // The copy is taken before the call so both buffers can be compared bit for bit afterwards.
    const CBuffers original = buffers;
    CErrorCapture capture;

    check.m_call(buffers);

    // ASSERT stops the test here, so the element 0 read below only happens when exactly one report
    // exists.
    ASSERT_EQ(CErrorCapture::Reports().size(), 1u);
    const CErrorReport& report = CErrorCapture::Reports()[0];
    EXPECT_EQ(report.m_nStatus, check.m_nStatus);
    EXPECT_EQ(report.m_strRoutine, check.m_pszRoutine);
    EXPECT_EQ(report.m_strMessage, check.m_pszMessage);
    EXPECT_EQ(report.m_strFile, check.m_pszFile);
    // Only a positive line is required; the exact line in the source file is not pinned.
    EXPECT_GT(report.m_nLine, 0);
    // The last status must agree with the status passed to the hook.
    EXPECT_EQ(nspGetLastStatus(), check.m_nStatus);
    EXPECT_TRUE(SameBits(buffers.m_in, original.m_in));
    EXPECT_TRUE(SameBits(buffers.m_out, original.m_out));
}

// Each case name becomes the test name, so names must stay unique and made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Checks, NspCheckTest, testing::ValuesIn(CheckCases()),
                         [](const testing::TestParamInfo<CCheckCase>& info) {
                             return std::string(info.param.m_pszName);
                         });

// Calls that must finish without any report.
TEST(NspFftSetUpTest, InitAndFreeSkipTheChecksThatDoNotConcernThem) {
    // In return mode any unexpected report is recorded instead of ending the process, and the
    // final check requires there to be none.
    CErrorCapture capture;
    // Set-up needs no data; release needs neither data nor valid flags nor a valid order.
    nspcFft(nullptr, kOrder, FFT_INIT);
    nspcFftNip(nullptr, nullptr, kOrder, FFT_INIT);
    nspcFft(nullptr, kOrder, FFT_FREE);
    nspcFft(nullptr, kOrder,
            FFT_FREE | FFT_FORWARD | FFT_INVERSE | FFT_IN_BITREV | FFT_OUT_BITREV | FFT_NO_BITREV);
    nspcFftNip(nullptr, nullptr, kOrder, FFT_FREE);
    // Release with negative, too large or minimum orders passes, because release skips the order
    // check too.
    nspcFft(nullptr, -1, FFT_FREE);
    nspcFft(nullptr, 32, FFT_FREE);
    nspcFftNip(nullptr, nullptr, INT32_MIN, FFT_FREE);
    // Release wins over set-up.
    nspcFft(nullptr, kOrder, FFT_FREE | FFT_INIT);
    // The largest order sets up on small tables and releases them.
    nspcFft(nullptr, 31, FFT_INIT);
    // Order 31 passes set-up and release without any report.
    nspcFft(nullptr, 31, FFT_FREE);
    EXPECT_TRUE(CErrorCapture::Reports().empty());
}

// Set-up and release calls given real buffers and a valid direction must leave both buffers with
// their exact bits.
TEST(NspFftSetUpTest, InitTouchesNoData) {
    CBuffers buffers;
    const CBuffers original = buffers;
    nspcFft(buffers.In(), kOrder, FFT_INIT | FFT_FORWARD);
    nspcFftNip(buffers.In(), buffers.Out(), kOrder, FFT_INIT | FFT_INVERSE);
    nspcFft(buffers.In(), kOrder, FFT_FREE | FFT_FORWARD);
    EXPECT_TRUE(SameBits(buffers.m_in, original.m_in));
    EXPECT_TRUE(SameBits(buffers.m_out, original.m_out));
}

// At order 0 the in-place call must leave its one value unchanged under every flag set, even the
// scaled inverse, whose 1/N factor is 1. The second element, 9 + 9j, checks that nothing past
// index 0 is read or written.
TEST(NspFftOrderZeroTest, InPlaceChangesNothingAndNipCopiesOneValue) {
    const FloatComplex value{3.25f, -1.5f};
    for (const int nFlags : {FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_NO_SCALE,
                             FFT_FORWARD | FFT_IN_BITREV, FFT_INVERSE | FFT_OUT_BITREV}) {
        SCOPED_TRACE("flags " + std::to_string(nFlags));
        ComplexVector samps{value, FloatComplex{9.0f, 9.0f}};
        nspcFft(samps.data(), 0, nFlags);
        EXPECT_TRUE(SameBits(samps, ComplexVector{value, FloatComplex{9.0f, 9.0f}}));

        ComplexVector out{FloatComplex{0.0f, 0.0f}, FloatComplex{9.0f, 9.0f}};
        // The out-of-place call copies the one input value into out[0] exactly and leaves out[1]
        // alone.
        nspcFftNip(&value, out.data(), 0, nFlags);
        EXPECT_TRUE(SameBits(out, ComplexVector{value, FloatComplex{9.0f, 9.0f}}));
    }
}

// The hook in force unless a caller installs another: mode 0 ends the process.
class NspDefaultHookDeathTest : public testing::Test {
protected:
    // The death tests are meaningful only if the process is in NSP_ErrModeLeaf, the default mode
    // in which the default hook exits. The assertion catches any earlier test that left a
    // different mode behind.
    void SetUp() override {
        testing::FLAGS_gtest_death_test_style = "threadsafe";
        ASSERT_EQ(nspGetErrorMode(), NSP_ErrModeLeaf);
    }
};

// Each statement runs in a child process, covering a bad order, bad flags, a null output, and a
// zero and a negative count in the vector routines.
TEST_F(NspDefaultHookDeathTest, AnyReportedErrorExitsWithStatusOneSilently) {
    FloatComplex samps[kCount] = {};
    float values[4] = {};
    // An empty standard error output: the regular expression matches nothing else.
    EXPECT_EXIT(nspcFft(samps, -1, FFT_FORWARD), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(nspcFft(samps, kOrder, FFT_FORWARD | FFT_INVERSE), testing::ExitedWithCode(1),
                "^$");
    EXPECT_EXIT(nspcFftNip(samps, nullptr, kOrder, FFT_INVERSE), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(nspcbCopy(samps, samps, 0), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(nspsbMpy1(1.0f, values, -1), testing::ExitedWithCode(1), "^$");
}

// In return mode the default hook hands back the status it was given. Restoring the previous mode
// keeps later tests, such as the death-test fixture, in the mode they expect.
TEST(NspDefaultHookTest, ReturnsTheStatusInAnyOtherMode) {
    const int nPreviousMode = nspGetErrorMode();
    nspSetErrorMode(NSP_ErrModeReturn);
    EXPECT_EQ(nspDefaultErrorHook(NSP_StsBadArg, "nspcFft", "order<0", kFftFile, 1), NSP_StsBadArg);
    nspSetErrorMode(nPreviousMode);
}

// Setting a hook returns the one it replaces. Installing null and then putting the capture hook
// back returns the default hook, which shows null had installed the default. The capture's
// destructor then restores the hook it saved.
TEST(NspErrorHookTest, InstallingNullRestoresTheDefault) {
    CErrorCapture capture;
    const NspErrorHook pfnCapture = nspSetErrorHook(nullptr);
    EXPECT_EQ(nspSetErrorHook(pfnCapture), &nspDefaultErrorHook);
}

}  // namespace
