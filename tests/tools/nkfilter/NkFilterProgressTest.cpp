// nkfilter's progress bar: drawn on standard error when that is a terminal, absent when it is not.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/CTempFolder.h"
#include "tests/tools/nkfilter/NkFilterRun.h"
#include "tests/tools/nkfilter/Recordings.h"

namespace {

// Runs nkfilter with a pseudo-terminal as its standard output and error; returns all it wrote
// there and its exit status.
std::string RunOnTerminal(const std::vector<std::string>& args, int* pnStatus) {
    std::vector<std::string> argStrings{NKFILTER_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    int fdTerminal = -1;
    const pid_t pid = forkpty(&fdTerminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(NKFILTER_PATH, argv.data());
        _exit(127);
    }
    std::string sShown;
    char acChunk[4096];
    ssize_t nRead = 0;
    // The terminal reports an error instead of the end once the program has gone.
    while ((nRead = read(fdTerminal, acChunk, sizeof acChunk)) > 0) {
        sShown.append(acChunk, static_cast<size_t>(nRead));
    }
    close(fdTerminal);
    int nWait = 0;
    waitpid(pid, &nWait, 0);
    *pnStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
    return sShown;
}

TEST(NkFilterProgressTest, BarOnATerminalOnly) {
    const CTempFolder folder;
    const std::string sIn = folder.Write("in.wav", StereoWave(11025, StereoNoise(40 * 1024, 3)));
    int nStatus = -1;
    const std::string sShown =
        RunOnTerminal({sIn, folder.Path() + "/terminal.wav", "--hushline"}, &nStatus);
    EXPECT_EQ(nStatus, 0);
    EXPECT_NE(sShown.find("nkfilter ["), std::string::npos) << sShown;
    EXPECT_NE(sShown.find("100%"), std::string::npos) << sShown;

    const NkFilterResult piped = RunNkFilter({sIn, folder.Path() + "/piped.wav", "--hushline"});
    EXPECT_EQ(piped.nStatus, 0);
    EXPECT_EQ(piped.sErr, "");
}

}  // namespace
