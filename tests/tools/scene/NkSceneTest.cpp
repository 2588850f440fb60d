// nkscene, run as a user would: the recording it writes is stereo 16-bit PCM at 11025 Hz of the
// asked length, the same seed gives the same bytes, another seed another scene.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CWaveFile.h"
#include "tests/support/CTempFolder.h"

namespace {

// Reads the whole file as raw bytes, so two recordings can be compared byte for byte.
std::string Bytes(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Runs nkscene with its output silenced; returns its exit status.
int RunNkScene(const std::vector<std::string>& args) {
    // Each argument is wrapped in single quotes so the shell passes it as one word, even a path
    // with spaces.
    std::string sCommand = NKSCENE_PATH;
    for (const std::string& sArg : args) {
        sCommand += " '" + sArg + "'";
    }
    const int nWait = std::system((sCommand + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status, so it is decoded here. A run ended by a signal gives -1,
    // which no test expects, so it fails as a wrong status.
    return WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
}

TEST(NkSceneTest, WritesTheSameSceneForTheSameSeed) {
    const CTempFolder folder;
    const std::string sFirst = folder.Path() + "/first.wav";
    const std::string sAgain = folder.Path() + "/again.wav";
    const std::string sOther = folder.Path() + "/other.wav";
    // Two runs with seed 7 must give identical bytes, and a third run with seed 8 must give
    // different ones.
    ASSERT_EQ(RunNkScene({sFirst, "--seconds", "2", "--seed", "7"}), 0);
    ASSERT_EQ(RunNkScene({sAgain, "--seconds", "2", "--seed", "7"}), 0);
    ASSERT_EQ(RunNkScene({sOther, "--seconds", "2", "--seed", "8"}), 0);
    EXPECT_EQ(Bytes(sFirst), Bytes(sAgain));
    EXPECT_NE(Bytes(sFirst), Bytes(sOther));

    CWaveFile wave;
    ASSERT_TRUE(wave.Open(sFirst.c_str()));
    EXPECT_EQ(wave.GetFormat()->GetChannels(), 2);
    EXPECT_EQ(wave.GetFormat()->GetSamplesPerSec(), 11025u);
    EXPECT_EQ(wave.GetFormat()->GetBitsPerSample(), 16);
    // 2 seconds at 11025 Hz, with 4 bytes per stereo 16-bit frame, is 2 × 11025 × 4 = 88200 data
    // bytes.
    EXPECT_EQ(wave.GetDataSize(), 2u * 11025u * 4u);
}

TEST(NkSceneTest, RefusesWrongArgumentsWithStatus2) {
    const CTempFolder folder;
    const std::string sOut = folder.Path() + "/out.wav";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {sOut, "--seconds", "0"},
                                               {sOut, "--seconds", "x"},
                                               {sOut, "--seed"},
                                               {sOut, "--loud"},
                                               {sOut, sOut}}) {
        // The last argument is printed with a failure to show which case failed; the empty case
        // prints "(none)".
        EXPECT_EQ(RunNkScene(args), 2) << (args.empty() ? "(none)" : args.back());
    }
    EXPECT_EQ(RunNkScene({"--help"}), 0);
    // An output in a folder that does not exist is a failure to write, status 1, which is distinct
    // from the status 2 for wrong arguments.
    EXPECT_EQ(RunNkScene({folder.Path() + "/missing/out.wav"}), 1);
}

}  // namespace
