// nkplay refusing what it cannot play: a file it cannot read or of another format (status 1, the
// file named, no device opened), a recording cut off (what is there is played, then status 1), no
// sound server (status 1 and a message that says so, at once), and wrong arguments (status 2).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"
#include "tests/tools/nkplay/NkPlayRun.h"

namespace {

using namespace std::chrono_literals;
using riff::Chunk;
using riff::ChunkClaiming;
using riff::FormatFields;
using riff::Le16;
using riff::PcmFormatChunk;
using riff::PcmWave;
using riff::Riff;

// Far beyond what a refusal takes (milliseconds); only a hang reaches it.
constexpr auto kRunLimit = 30s;

// Built once on first call and shared by the refusal cases and the tests below: 4 * 3000 bytes,
// that is 3000 stereo frames of two 16-bit samples.
const std::string& StereoData() {
    static const std::string sData = riff::Pattern(4 * 3000, 11);
    return sData;
}

// A case's name labels the test, prepare builds the input in that test's own folder, and sReason
// is text that standard error must contain.
struct RefusalCase {
    std::string sName;
    // Makes the file to play in the folder and returns its path.
    std::function<std::string(const CTempFolder&)> prepare;
    std::string sReason;
};

// Lets googletest print a case by its name rather than by the bytes of its members.
void PrintTo(const RefusalCase& c, std::ostream* pStream) {
    *pStream << c.sName;
}

// The lambda copies sBytes, so each case keeps its own bytes and writes them as in.wav only when
// its test runs.
std::function<std::string(const CTempFolder&)> File(const std::string& sBytes) {
    return [=](const CTempFolder& folder) { return folder.Write("in.wav", sBytes); };
}

std::vector<RefusalCase> RefusalCases() {
    const std::string& sData = StereoData();
    return {
        {"Missing", [](const CTempFolder& folder) { return folder.Path() + "/absent.wav"; },
         "No such file"},
        {"AFolder",
         [](const CTempFolder& folder) {
             // The path exists but is a folder, so it can be opened by name yet not read as a
             // file.
             const std::string sPath = folder.Path() + "/recording.wav";
             mkdir(sPath.c_str(), 0755);
             return sPath;
         },
         "is a folder"},
        {"Empty", File(""), "not a RIFF WAVE file"},
        {"NoFormatChunk", File(Riff(Chunk("data", sData))), "not a RIFF WAVE file"},
        {"RiffButNotWave", File(Riff(PcmFormatChunk(2, 11025, 16) + Chunk("data", sData), "AVI ")),
         "not a RIFF WAVE file"},
        {"FormatChunkTooShort",
         File(Riff(Chunk("fmt ", FormatFields(1, 2, 11025, 16).substr(0, 12)) +
                   Chunk("data", sData))),
         "cut off or damaged"},
        {"NotPcm",
         File(Riff(Chunk("fmt ", FormatFields(3, 2, 11025, 32) + Le16(0)) + Chunk("data", sData))),
         "not PCM"},
        {"EightBits", File(PcmWave(2, 11025, 8, sData)), "8 bits per sample"},
        {"ThreeChannels", File(PcmWave(3, 11025, 16, sData)), "3 channels"},
        {"RateBelowTheDevices", File(PcmWave(2, 3999, 16, sData)), "3999 Hz"},
        {"RateAboveTheDevices", File(PcmWave(2, 192001, 16, sData)), "192001 Hz"},
        {"NoDataChunk", File(Riff(PcmFormatChunk(2, 11025, 16))), "no sample data"},
    };
}

class NkPlayRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// nkplay plays through SDL's disk driver into played.raw, so that file existing afterwards means a
// device was opened.
TEST_P(NkPlayRefusalTest, NamesTheFileAndOpensNoDevice) {
    const RefusalCase& c = GetParam();
    const CTempFolder folder;
    const std::string sIn = c.prepare(folder);
    const std::string sPlayed = folder.Path() + "/played.raw";
    const NkPlayResult result = CNkPlayRun({sIn}, DiskAudio(sPlayed)).Run(kRunLimit);
    ASSERT_FALSE(result.bKilled);
    EXPECT_EQ(result.nStatus, 1) << result.sErr;
    // rfind at position 0 returning 0 is a starts-with check: the message must begin with the
    // program name and the path exactly as given.
    EXPECT_EQ(result.sErr.rfind("nkplay: " + sIn, 0), 0u) << result.sErr;
    EXPECT_NE(result.sErr.find(c.sReason), std::string::npos) << result.sErr;
    EXPECT_NE(access(sPlayed.c_str(), F_OK), 0) << "a device was opened";
}

// Test names come from sName, so each must be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, NkPlayRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return info.param.sName;
                         });

// The data chunk claims 24000 bytes but holds the 12000 of StereoData, so the file ends halfway
// through what it declares.
TEST(NkPlayCutOffTest, PlaysWhatIsThereThenSaysTheFileIsCutOff) {
    const CTempFolder folder;
    const std::string& sData = StereoData();
    const std::string sIn = folder.Write(
        "in.wav", Riff(PcmFormatChunk(2, 11025, 16) +
                       ChunkClaiming("data", static_cast<std::uint32_t>(2 * sData.size()), sData)));
    const std::string sPlayed = folder.Path() + "/played.raw";
    const NkPlayResult result = CNkPlayRun({sIn}, DiskAudio(sPlayed)).Run(kRunLimit);
    ASSERT_FALSE(result.bKilled);
    EXPECT_EQ(result.nStatus, 1) << result.sErr;
    EXPECT_NE(result.sErr.find("nkplay: " + sIn + " is cut off"), std::string::npos) << result.sErr;
    std::string sSecond;
    // Collects bytes 2 and 3 of every 4-byte frame, the second channel: 3000 samples, 6000 bytes.
    for (size_t i = 2; i < sData.size(); i += 4) {
        sSecond += sData.substr(i, 2);
    }
    // Only order and adjacency are checked here, since the device adds silence around what it
    // plays.
    EXPECT_NE(ReadFile(sPlayed).find(sSecond), std::string::npos);
}

TEST(NkPlayNoServerTest, SaysNoDeviceCouldBeOpenedAtOnce) {
    // Far more than a refused connection takes, far less than the run limit.
    constexpr auto kPromptly = 5s;
    const CTempFolder folder;
    const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, StereoData()));
    // The socket path lies in the fresh temp folder and nothing listens on it, so connecting to
    // the sound server fails.
    const NkPlayResult result =
        CNkPlayRun({sIn}, {{"SDL_AUDIODRIVER", "pulseaudio"},
                           {"PULSE_SERVER", "unix:" + folder.Path() + "/no-server.sock"}})
            .Run(kRunLimit);
    ASSERT_FALSE(result.bKilled);
    EXPECT_EQ(result.nStatus, 1) << result.sErr;
    EXPECT_EQ(result.sErr.rfind("nkplay: no sound device could be opened (", 0), 0u) << result.sErr;
    EXPECT_NE(result.sErr.find("); is a sound server (PipeWire or PulseAudio) running?"),
              std::string::npos)
        << result.sErr;
    // Checks that a failed connection is reported promptly rather than after waiting on the
    // server.
    EXPECT_LT(result.elapsed, kPromptly);
}

TEST(NkPlayArgumentsTest, WrongArgumentsEndWithStatus2) {
    const CTempFolder folder;
    const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, StereoData()));
    const std::string sPlayed = folder.Path() + "/played.raw";
    // No file, two files, an unknown option after the file, an unknown short option, and a bare
    // "--".
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {sIn, sIn}, {sIn, "--loop"}, {"-x"}, {"--"}}) {
        const NkPlayResult result = CNkPlayRun(args, DiskAudio(sPlayed)).Run(kRunLimit);
        // The last argument, or "(none)", names the failing case in the message.
        const std::string sArgs = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(result.nStatus, 2) << sArgs;
        EXPECT_NE(result.sErr.find("usage: nkplay FILE.wav"), std::string::npos) << sArgs;
    }
    // Checked once after all the cases, since each shares the same played.raw path.
    EXPECT_NE(access(sPlayed.c_str(), F_OK), 0) << "a device was opened";

    // --help is the one argument form expected to succeed: status 0, with the usage text at the
    // very start of standard output.
    const NkPlayResult help = CNkPlayRun({"--help"}, DiskAudio(sPlayed)).Run(kRunLimit);
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_EQ(help.sOut.rfind("usage: nkplay FILE.wav", 0), 0u) << help.sOut;
}

}  // namespace
