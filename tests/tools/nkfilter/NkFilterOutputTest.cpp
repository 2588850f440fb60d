// What nkfilter writes: the recording's second channel while both functions are off, what the
// file worker would play while one is on, and switches taking effect on the block of their time.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CTempFolder.h"
#include "tests/tools/common/WaveReadBack.h"
#include "tests/tools/nkfilter/FileWorkerDrive.h"
#include "tests/tools/nkfilter/FolderSnapshot.h"
#include "tests/tools/nkfilter/NkFilterRun.h"
#include "tests/tools/nkfilter/Recordings.h"

namespace {

class NkFilterOutputTest : public ::testing::Test {
protected:
    // Writes the recording as in.wav, runs nkfilter into out.wav and reads out.wav back.
    WaveContents Filter(int nRate, const std::string& sData,
                        const std::vector<std::string>& options,
                        NkFilterResult* pResult = nullptr) {
        const std::string sIn = m_folder.Write("in.wav", StereoWave(nRate, sData));
        const std::string sOut = m_folder.Path() + "/out.wav";
        std::vector<std::string> args{sIn, sOut};
        args.insert(args.end(), options.begin(), options.end());
        const NkFilterResult result = RunNkFilter(args);
        EXPECT_EQ(result.nStatus, 0) << result.sErr;
        if (pResult != nullptr) {
            *pResult = result;
        }
        const WaveContents out = ReadWave(sOut);
        EXPECT_TRUE(out.bRead);
        EXPECT_EQ(out.format.GetFormatTag(), 1);
        EXPECT_EQ(out.format.GetChannels(), 1);
        EXPECT_EQ(out.format.GetSamplesPerSec(), static_cast<uint32_t>(nRate));
        EXPECT_EQ(out.format.GetBitsPerSample(), 16);
        return out;
    }

    CTempFolder m_folder;
};

// Samples of a that differ from b where both have them.
size_t Differing(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t nFrom) {
    size_t nDiffering = 0;
    for (size_t i = nFrom; i < a.size() && i < b.size(); ++i) {
        nDiffering += a[i] != b[i];
    }
    return nDiffering;
}

std::vector<int16_t> Head(const std::vector<int16_t>& samples, size_t n) {
    return std::vector<int16_t>(samples.begin(), samples.begin() + std::min(n, samples.size()));
}

std::vector<int16_t> Tail(const std::vector<int16_t>& samples, size_t n) {
    return std::vector<int16_t>(samples.end() - std::min(n, samples.size()), samples.end());
}

TEST_F(NkFilterOutputTest, BothFunctionsOffGiveTheSecondChannelBitForBit) {
    struct Case {
        int nRate;
        int nFrames;
        int nTailBytes;
    };
    for (const Case& c : {
             Case{11025, 10 * kBlockFrames + 300, 0},  // a short last block
             Case{48000, 10 * kBlockFrames + 300, 0},
             Case{4000, 10 * kBlockFrames, 0},      // whole blocks only
             Case{22050, 2500, 0},                  // 10000 bytes: 4096, 4096 and 1808
             Case{11025, 3 * kBlockFrames + 5, 2},  // a frame torn in half at the end
             Case{11025, 0, 0},                     // an empty data chunk: an empty file
         }) {
        const std::string sData = StereoNoise(c.nFrames, 1, c.nTailBytes);
        const WaveContents out = Filter(c.nRate, sData, {});
        EXPECT_EQ(out.samples, SecondChannel(sData)) << c.nRate << " Hz, " << c.nFrames;
        const auto entries = FolderSnapshot(m_folder.Path());
        EXPECT_EQ(entries.size(), 2u) << "only in.wav and out.wav";
    }
}

// OUT is what the front end gives back in the file worker's calling order, and so ends short of
// IN by what the banks still hold of their last hop: up to 7 frames below 16000 Hz (hop 8), 15
// below 32000 Hz (hop 16), 31 at 32000 Hz (hop 32); at 44100 and 48000 Hz the decimators'
// start-up keeps 32 frames more, so 32 to 47.
TEST_F(NkFilterOutputTest, FunctionsOnGiveWhatTheFrontEndGivesBack) {
    struct Case {
        int nRate;
        int nMaxShortfall;
    };
    for (const Case& c : {Case{4000, 7}, Case{11025, 7}, Case{16000, 15}, Case{22050, 15},
                          Case{32000, 31}, Case{44100, 47}, Case{48000, 47}}) {
        for (const Switches switches : {Switches{1, 0}, Switches{0, 1}, Switches{1, 1}}) {
            for (const int nFrames : {20 * kBlockFrames, 20 * kBlockFrames + 1021}) {
                std::vector<std::string> options;
                if (switches.nZoomcone) {
                    options.push_back("--zoomcone");
                }
                if (switches.nHushline) {
                    options.push_back("--hushline");
                }
                const std::string sData = StereoNoise(nFrames, 2);
                const WaveContents out = Filter(c.nRate, sData, options);
                const std::string where =
                    std::to_string(c.nRate) + " Hz, Z" + std::to_string(switches.nZoomcone) + " H" +
                    std::to_string(switches.nHushline) + ", " + std::to_string(nFrames) + " frames";
                ASSERT_EQ(out.samples,
                          FileWorkerDrive(sData, c.nRate, [&](int) { return switches; }))
                    << where;
                const std::vector<int16_t> second = SecondChannel(sData);
                EXPECT_LE(out.samples.size(), second.size()) << where;
                EXPECT_LE(second.size() - out.samples.size(), static_cast<size_t>(c.nMaxShortfall))
                    << where;
                EXPECT_GT(Differing(out.samples, second, 0), out.samples.size() / 2) << where;
            }
        }
    }
}

constexpr int kSwitchRate = 11025;
constexpr int kSwitchFrames = 30 * kBlockFrames + 300;

// The time of a frame at 11025 Hz, printed to the last digit.
std::string TimeOfFrame(double dFrame) {
    char sz[40];
    std::snprintf(sz, sizeof sz, "%.17g", dFrame / kSwitchRate);
    return sz;
}

TEST_F(NkFilterOutputTest, SwitchOnTakesEffectOnTheBlockThatContainsItsTime) {
    struct Case {
        std::string sTime;
        int nBlock;
    };
    for (const Case& c : {
             Case{"1.0", 10},                // frame 11025
             Case{TimeOfFrame(10240), 10},   // the first frame of block 10
             Case{TimeOfFrame(10239.5), 9},  // inside the last frame of block 9
         }) {
        const std::string sData = StereoNoise(kSwitchFrames, 3);
        const WaveContents out = Filter(kSwitchRate, sData, {"--switch", c.sTime + ":zoomcone=on"});
        const std::vector<int16_t> second = SecondChannel(sData);
        const size_t nUntouched = static_cast<size_t>(c.nBlock) * kBlockFrames;
        EXPECT_EQ(Head(out.samples, nUntouched), Head(second, nUntouched)) << c.sTime;
        EXPECT_GT(Differing(out.samples, second, nUntouched), (second.size() - nUntouched) / 2)
            << c.sTime;
        EXPECT_EQ(out.samples, FileWorkerDrive(sData, kSwitchRate,
                                               [&](int nBlock) {
                                                   return Switches{nBlock >= c.nBlock, 0};
                                               }))
            << c.sTime;
    }
}

// A switch in the first block is in force from the start, as a click before the first block
// would be: the first block requests both switches as they then are.
TEST_F(NkFilterOutputTest, SwitchInTheFirstBlockIsInForceFromTheStart) {
    struct Case {
        std::vector<std::string> options;
        Switches switches;
    };
    for (const Case& c : {
             Case{{"--switch", "0:zoomcone=on"}, {1, 0}},
             Case{{"--switch", "0.05:zoomcone=on"}, {1, 0}},
             Case{{"--switch", "0:hushline=on"}, {0, 1}},
             Case{{"--hushline", "--switch", "0:zoomcone=on"}, {1, 1}},
             Case{{"--zoomcone", "--hushline", "--switch", "0:zoomcone=off"}, {0, 1}},
         }) {
        const std::string sData = StereoNoise(kSwitchFrames, 7);
        const WaveContents out = Filter(kSwitchRate, sData, c.options);
        EXPECT_EQ(out.samples, FileWorkerDrive(sData, kSwitchRate, [&](int) { return c.switches; }))
            << c.options[c.options.size() - 1];
    }
}

// 2.0 s is frame 22050, in block 21: from there the second channel as recorded, whatever the
// front end still held.
TEST_F(NkFilterOutputTest, SwitchOffReturnsToTheSecondChannelFromItsBlock) {
    for (const std::string sFunction : {"zoomcone", "hushline"}) {
        const std::string sData = StereoNoise(kSwitchFrames, 4);
        const WaveContents out =
            Filter(kSwitchRate, sData, {"--" + sFunction, "--switch", "2.0:" + sFunction + "=off"});
        const std::vector<int16_t> second = SecondChannel(sData);
        const size_t nPassed = second.size() - 21 * kBlockFrames;
        EXPECT_EQ(Tail(out.samples, nPassed), Tail(second, nPassed)) << sFunction;
        const bool bZoomcone = sFunction == "zoomcone";
        EXPECT_EQ(out.samples,
                  FileWorkerDrive(sData, kSwitchRate,
                                  [&](int nBlock) {
                                      const int nOn = nBlock < 21;
                                      return bZoomcone ? Switches{nOn, 0} : Switches{0, nOn};
                                  }))
            << sFunction;
    }
}

// 0.5 s, 1.0 s, 1.5 s and 2.0 s fall in blocks 5, 10, 16 and 21.
TEST_F(NkFilterOutputTest, SwitchesApplyInTimeOrderWhateverTheirOrderOnTheCommandLine) {
    const std::string sData = StereoNoise(kSwitchFrames, 5);
    const std::vector<int16_t> expected = FileWorkerDrive(sData, kSwitchRate, [](int nBlock) {
        return Switches{nBlock >= 5 && nBlock < 16, nBlock >= 10 && nBlock < 21};
    });
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--switch", "0.5:zoomcone=on", "--switch", "1.0:hushline=on", "--switch",
              "1.5:zoomcone=off", "--switch", "2.0:hushline=off"},
             {"--switch", "2.0:hushline=off", "--switch", "1.5:zoomcone=off", "--switch",
              "1.0:hushline=on", "--switch", "0.5:zoomcone=on"},
             {"--switch=1.5:ZOOMCONE=OFF", "--switch=0.5:zoomcone=on", "--switch=2.0:hushline=off",
              "--switch=1.0:Hushline=On"},
         }) {
        const WaveContents out = Filter(kSwitchRate, sData, options);
        EXPECT_EQ(out.samples, expected) << options[1] << " first";
    }
}

TEST_F(NkFilterOutputTest, SwitchAfterTheEndIsReportedButNotAnError) {
    const std::string sData = StereoNoise(kSwitchFrames, 6);
    NkFilterResult result;
    const WaveContents out = Filter(kSwitchRate, sData, {"--switch", "100:hushline=on"}, &result);
    EXPECT_EQ(out.samples, SecondChannel(sData));
    EXPECT_NE(result.sErr.find("100"), std::string::npos) << result.sErr;
}

// Times beyond what a frame count can hold are after the end too, not before the start.
TEST_F(NkFilterOutputTest, SwitchFarBeyondAnyRecordingIsReportedAndNotApplied) {
    for (const std::string sText : {"1e300:hushline=on", "1e15:hushline=on"}) {
        const std::string sData = StereoNoise(kSwitchFrames, 6);
        NkFilterResult result;
        const WaveContents out = Filter(kSwitchRate, sData, {"--switch", sText}, &result);
        EXPECT_EQ(out.samples, SecondChannel(sData)) << sText;
        EXPECT_FALSE(result.sErr.empty()) << sText;
    }
}

}  // namespace
