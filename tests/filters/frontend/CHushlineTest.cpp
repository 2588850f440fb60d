#include "filters/CHushline.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSignals.h"

namespace {

constexpr int kFrames = 1024;

// Runs one noise reducer over blocks of n floats, collecting the floats of its channel.
std::vector<float> RunChannel(CHushline& hushline, std::vector<float> in, int n, int nOffset,
                              int nStride) {
    std::vector<float> channel;
    std::vector<float> out(static_cast<size_t>(n));
    for (size_t i = 0; i + n <= in.size(); i += n) {
        const int c = hushline.Process(in.data() + i, n, out.data(), n);
        for (int j = nOffset; j < c; j += nStride) {
            channel.push_back(out[j]);
        }
    }
    return channel;
}

TEST(CHushlineTest, BeforeInitReturnsZero) {
    CHushline hushline;
    std::vector<float> data(64, 1.0f);
    std::vector<float> out(64, 0.0f);
    EXPECT_EQ(hushline.Process(data.data(), 64, out.data(), 64), 0);
}

// The initial zero block adds one hop and the first-block drop removes it: 1024 frames in, 1024
// samples of the channel out, from the first call on.
TEST(CHushlineTest, EveryBlockOf1024FramesCoversTheBlock) {
    for (const int nRate : {11025, 22050}) {
        CHushline hushline;
        hushline.Init(nRate);
        hushline.SetChannel(1, 2);
        std::vector<float> in = Noise(2 * 10 * kFrames, 1000.0f, 5);
        std::vector<float> out(2 * kFrames);
        for (int b = 0; b < 10; ++b) {
            ASSERT_EQ(
                hushline.Process(in.data() + 2 * b * kFrames, 2 * kFrames, out.data(), 2 * kFrames),
                2 * kFrames)
                << nRate << " Hz, block " << b;
        }
    }
}

// The right channel's reducer reads and writes only odd positions, at every rate: a poisoned
// left channel never reaches it and the left channel's output positions stay as they were.
TEST(CHushlineTest, ChannelTouchesOnlyItsOwnPositions) {
    for (const int nRate : {11025, 22050, 32000, 44100, 48000}) {
        CHushline hushline;
        hushline.Init(nRate);
        hushline.SetChannel(1, 2);
        std::vector<float> in = Noise(2 * 8 * kFrames, 1000.0f, 6);
        for (size_t i = 0; i < in.size(); i += 2) {
            in[i] = std::numeric_limits<float>::quiet_NaN();
        }
        std::vector<float> out(2 * kFrames);
        for (int b = 0; b < 8; ++b) {
            std::fill(out.begin(), out.end(), -7.0f);
            const int c =
                hushline.Process(in.data() + 2 * b * kFrames, 2 * kFrames, out.data(), 2 * kFrames);
            for (int j = 0; j < 2 * kFrames; j += 2) {
                ASSERT_EQ(out[j], -7.0f) << nRate << " Hz";
            }
            for (int j = 1; j < c; j += 2) {
                ASSERT_TRUE(std::isfinite(out[j])) << nRate << " Hz";
            }
        }
    }
}

// A channel processed inside an interleaved stereo buffer gives exactly what the same channel
// gives on its own as mono: at the decimating rates this shows that the interpolator reads the
// channel's own processed samples, for the left and the right channel.
TEST(CHushlineTest, StereoChannelEqualsTheSameChannelAsMono) {
    for (const int nRate : {11025, 32000, 44100, 48000}) {
        const std::vector<float> left = Tone(12 * kFrames, 440.0, nRate, 3000.0f);
        const std::vector<float> right = Noise(12 * kFrames, 1500.0f, 8);
        const std::vector<float> stereo = Interleave(left, right);
        for (const int nOffset : {0, 1}) {
            CHushline inStereo;
            inStereo.Init(nRate);
            inStereo.SetChannel(nOffset, 2);
            const std::vector<float> got = RunChannel(inStereo, stereo, 2 * kFrames, nOffset, 2);

            CHushline alone;
            alone.Init(nRate);
            alone.SetChannel(0, 1);
            const std::vector<float> expected =
                RunChannel(alone, nOffset == 0 ? left : right, kFrames, 0, 1);

            ASSERT_GT(got.size(), static_cast<size_t>(11 * kFrames));
            EXPECT_EQ(got, expected) << nRate << " Hz, channel " << nOffset;
        }
    }
}

// Output beyond the caller's room is held and comes first on the next call.
TEST(CHushlineTest, OutputBeyondTheRoomComesFirstNextTime) {
    const std::vector<float> source = Noise(3 * kFrames, 1000.0f, 9);
    CHushline whole;
    whole.Init(11025);
    const std::vector<float> expected = RunChannel(whole, source, kFrames, 0, 1);

    CHushline narrow;
    narrow.Init(11025);
    std::vector<float> in = source;
    std::vector<float> got;
    std::vector<float> out(2 * kFrames);
    const int nRooms[] = {1000, 1000, 1072};
    for (int b = 0; b < 3; ++b) {
        const int c = narrow.Process(in.data() + b * kFrames, kFrames, out.data(), nRooms[b]);
        ASSERT_EQ(c, nRooms[b]) << "block " << b;
        got.insert(got.end(), out.begin(), out.begin() + c);
    }
    EXPECT_EQ(got, expected);
}

TEST(CHushlineTest, SizesAndDecimationFollowTheRate) {
    struct Case {
        int nRate, nK, nN, nM, bDecimating, nFactor;
    };
    for (const Case& c : {Case{11025, 16, 8, 64, 0, 0}, Case{22050, 32, 16, 128, 0, 0},
                          Case{32000, 32, 16, 128, 1, 2}, Case{44100, 32, 16, 128, 1, 3}}) {
        CHushline hushline;
        hushline.Init(c.nRate);
        EXPECT_EQ(hushline.m_K, c.nK);
        EXPECT_EQ(hushline.m_N, c.nN);
        EXPECT_EQ(hushline.m_M, c.nM);
        EXPECT_EQ(hushline.m_bDecimating, c.bDecimating);
        if (c.bDecimating) {
            EXPECT_EQ(hushline.m_Decimate.m_nFactor, c.nFactor);
        }
    }
}

}  // namespace
