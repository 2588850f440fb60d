// nkfilter's progress bar: drawn on standard error when that is a terminal, absent when it is not.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CTempFolder.h"
#include "tests/support/RunOnTerminal.h"
#include "tests/tools/nkfilter/NkFilterRun.h"
#include "tests/tools/nkfilter/Recordings.h"

namespace {

// Runs nkfilter at a terminal; returns all it wrote there and its exit status.
std::string RunNkFilterOnTerminal(const std::vector<std::string>& args, int* pnStatus) {
    std::vector<std::string> argStrings{NKFILTER_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    return RunOnTerminal(NKFILTER_PATH, argv.data(), environ, pnStatus);
}

TEST(NkFilterProgressTest, BarOnATerminalOnly) {
    const CTempFolder folder;
    const std::string sIn = folder.Write("in.wav", StereoWave(11025, StereoNoise(40 * 1024, 3)));
    int nStatus = -1;
    const std::string sShown =
        RunNkFilterOnTerminal({sIn, folder.Path() + "/terminal.wav", "--hushline"}, &nStatus);
    EXPECT_EQ(nStatus, 0);
    EXPECT_NE(sShown.find("nkfilter ["), std::string::npos) << sShown;
    EXPECT_NE(sShown.find("100%"), std::string::npos) << sShown;

    const NkFilterResult piped = RunNkFilter({sIn, folder.Path() + "/piped.wav", "--hushline"});
    EXPECT_EQ(piped.nStatus, 0);
    EXPECT_EQ(piped.sErr, "");
}

}  // namespace
