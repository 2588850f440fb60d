// What nkplay plays, as SDL's disk driver records it: the second channel of a stereo recording
// and a mono one as it is, byte for byte, in order and without a gap, only framed by the
// device's silence before the first and after the last block; a progress bar on a terminal
// only; and Ctrl-C stopping the sound at once.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"
#include "tests/tools/nkplay/NkPlayRun.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSampleBytes = 2;
constexpr int kBlockFrames = 1024;
// Far beyond the longest case here (a few seconds); only a hang reaches it.
constexpr auto kRunLimit = 30s;

// The last sample of every whole frame: the second channel of stereo, all of mono.
std::string LastChannel(const std::string& sData, int nChannels) {
    const size_t nFrameBytes = static_cast<size_t>(nChannels) * kSampleBytes;
    std::string sOut;
    for (size_t i = 0; i + nFrameBytes <= sData.size(); i += nFrameBytes) {
        sOut += sData.substr(i + nFrameBytes - kSampleBytes, kSampleBytes);
    }
    return sOut;
}

// Checks that the played bytes are silence, then sExpected, then silence.
::testing::AssertionResult PlayedWithSilenceAround(const std::string& sPlayed,
                                                   const std::string& sExpected) {
    const size_t nAt = sPlayed.find(sExpected);
    if (nAt == std::string::npos) {
        return ::testing::AssertionFailure()
               << "the " << sExpected.size() << " expected bytes are not among the "
               << sPlayed.size() << " played, in order and without a gap";
    }
    for (size_t i = 0; i < sPlayed.size(); ++i) {
        if ((i < nAt || i >= nAt + sExpected.size()) && sPlayed[i] != '\0') {
            return ::testing::AssertionFailure()
                   << "byte " << i << " outside the expected bytes (" << nAt << " to "
                   << nAt + sExpected.size() << ") is not silence";
        }
    }
    return ::testing::AssertionSuccess();
}

struct PlayCase {
    std::string sName;
    int nChannels;
    std::uint32_t nRate;
    std::string sData;
};

void PrintTo(const PlayCase& c, std::ostream* pStream) {
    *pStream << c.sName;
}

std::string Frames(int nChannels, int nFrames, unsigned int nSeed, int nTailBytes = 0) {
    return riff::Pattern(static_cast<size_t>(nChannels * kSampleBytes * nFrames + nTailBytes),
                         nSeed);
}

class NkPlayOutputTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(NkPlayOutputTest, PlaysTheLastChannelByteForByte) {
    const PlayCase& c = GetParam();
    const CTempFolder folder;
    const std::string sIn = folder.Write(
        "in.wav", riff::PcmWave(static_cast<std::uint16_t>(c.nChannels), c.nRate, 16, c.sData));
    const std::string sPlayed = folder.Path() + "/played.raw";
    const NkPlayResult result = CNkPlayRun({sIn}, DiskAudio(sPlayed)).Run(kRunLimit);
    ASSERT_FALSE(result.bKilled);
    EXPECT_EQ(result.nStatus, 0) << result.sErr;
    EXPECT_TRUE(PlayedWithSilenceAround(ReadFile(sPlayed), LastChannel(c.sData, c.nChannels)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NkPlayOutputTest,
    ::testing::Values(PlayCase{"Stereo", 2, 11025, Frames(2, 5 * kBlockFrames + 300, 1)},
                      PlayCase{"StereoOfExactlyThreeBlocks", 2, 11025,
                               Frames(2, 3 * kBlockFrames, 2)},
                      PlayCase{"StereoAt44100", 2, 44100, Frames(2, 4410, 3)},
                      PlayCase{"StereoWithAnUnfinishedLastFrame", 2, 11025, Frames(2, 2500, 4, 3)},
                      PlayCase{"Mono", 1, 11025, Frames(1, 5 * kBlockFrames + 300, 5)},
                      PlayCase{"MonoAt22050WithAnOddByte", 1, 22050, Frames(1, 4000, 6, 1)},
                      PlayCase{"ShorterThanABlock", 2, 11025, Frames(2, 100, 7)},
                      PlayCase{"EmptyData", 2, 11025, ""}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return info.param.sName; });

TEST(NkPlayProgressTest, BarOnATerminalOnly) {
    const CTempFolder folder;
    const std::string sIn =
        folder.Write("in.wav", riff::PcmWave(2, 11025, 16, Frames(2, 6 * kBlockFrames, 8)));
    CNkPlayRun run({sIn}, DiskAudio(folder.Path() + "/played.raw"));
    int nStatus = -1;
    const std::string sShown = run.RunOnTerminal(&nStatus);
    EXPECT_EQ(nStatus, 0);
    EXPECT_NE(sShown.find("nkplay ["), std::string::npos) << sShown;
    EXPECT_NE(sShown.find("100%"), std::string::npos) << sShown;

    const NkPlayResult piped = run.Run(kRunLimit);
    EXPECT_EQ(piped.nStatus, 0);
    EXPECT_EQ(piped.sErr.find("nkplay ["), std::string::npos) << piped.sErr;
}

TEST(NkPlayStopTest, CtrlCStopsAtOnceWithStatus130) {
    // A recording far longer than the run may take, played at its real pace: 256-frame device
    // buffers of 11025 Hz last about 23 ms.
    constexpr int kFrames = 60 * 11025;
    constexpr int kRealTimeDelayMilliseconds = 23;
    constexpr off_t kHeardBytes = 8 * 1024;
    const CTempFolder folder;
    const std::string sData = Frames(2, kFrames, 9);
    const std::string sIn = folder.Write("in.wav", riff::PcmWave(2, 11025, 16, sData));
    const std::string sPlayed = folder.Path() + "/played.raw";
    const NkPlayResult result =
        CNkPlayRun({sIn}, DiskAudio(sPlayed, kRealTimeDelayMilliseconds))
            .Run(kRunLimit, [&](pid_t pid) {
                // Interrupted once the sound is under way.
                struct stat info {};
                while (stat(sPlayed.c_str(), &info) != 0 || info.st_size < kHeardBytes) {
                    std::this_thread::sleep_for(5ms);
                }
                kill(pid, SIGINT);
            });
    ASSERT_FALSE(result.bKilled);
    EXPECT_EQ(result.nStatus, 130) << result.sErr;
    EXPECT_NE(result.sErr.find("nkplay: stopped"), std::string::npos) << result.sErr;
    EXPECT_LT(result.elapsed, 10s);
    // What was heard is the recording's beginning, and nothing after the stop.
    const std::string sHeard = ReadFile(sPlayed);
    const size_t nFirst = sHeard.find_first_not_of('\0');
    const size_t nLast = sHeard.find_last_not_of('\0');
    ASSERT_NE(nFirst, std::string::npos);
    const std::string sExpected = LastChannel(sData, 2);
    const size_t nStart = sExpected.find_first_not_of('\0');
    const std::string sPlayedPart = sHeard.substr(nFirst, nLast + 1 - nFirst);
    EXPECT_EQ(sPlayedPart, sExpected.substr(nStart, sPlayedPart.size()));
    EXPECT_LT(sPlayedPart.size(), sExpected.size() / 2);
}

}  // namespace
