// nkfilter refusing what it cannot do: it says which file is wrong, ends with status 1 (2 for
// wrong arguments), and leaves the folder as it found it: no output, no temporary file, the input
// and any earlier output unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"
#include "tests/tools/nkfilter/FolderSnapshot.h"
#include "tests/tools/nkfilter/NkFilterRun.h"
#include "tests/tools/nkfilter/Recordings.h"

namespace {

using riff::Chunk;
using riff::ChunkClaiming;
using riff::FormatFields;
using riff::Le16;
using riff::PcmFormatChunk;
using riff::PcmWave;
using riff::Riff;

// What a case hands to nkfilter, and the path its message must name.
struct Invocation {
    // The input path given to nkfilter; it may not exist.
    std::string sIn;
    std::string sOut;
    // A path that must appear in nkfilter's error output; it can be the input, the output, or a
    // folder.
    std::string sNamed;
    // Extra arguments appended after the two paths.
    std::vector<std::string> options;
};

// Permissions taken away for the run only.
enum class Lock { kNone, kInputUnreadable, kFolderUnwritable };

struct FailureCase {
    std::string sName;
    std::function<Invocation(const CTempFolder&)> prepare;
    // kNone runs nkfilter normally; the other values make the test change permissions around the
    // run.
    Lock lock = Lock::kNone;
};

std::string GoodData() {
    // A stereo 16-bit noise body of 3 * kBlockFrames + 100 frames, shared by the failure cases
    // that need valid data.
    return StereoNoise(3 * kBlockFrames + 100, 7);
}

// in.wav with the given bytes, output out.wav beside it; the message names the input.
std::function<Invocation(const CTempFolder&)> BadInput(const std::string& sBytes,
                                                       std::vector<std::string> options = {}) {
    // The lambda captures by value, so the bytes and options outlive this call and are used only
    // when a test runs it.
    return [=](const CTempFolder& folder) {
        const std::string sIn = folder.Write("in.wav", sBytes);
        return Invocation{sIn, folder.Path() + "/out.wav", sIn, options};
    };
}

// A good in.wav; the output is sOutName inside the folder and the message names sNamed there.
std::function<Invocation(const CTempFolder&)> BadOutput(const std::string& sOutName,
                                                        const std::string& sNamed) {
    return [=](const CTempFolder& folder) {
        const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
        // The output is built by plain string joining, so "./in.wav" stays unnormalised and names
        // the input by another path.
        return Invocation{sIn, folder.Path() + "/" + sOutName, folder.Path() + "/" + sNamed, {}};
    };
}

std::vector<FailureCase> FailureCases() {
    const std::string sData = GoodData();
    return {
        {"MissingInput",
         [](const CTempFolder& folder) {
             const std::string sIn = folder.Path() + "/absent.wav";
             return Invocation{sIn, folder.Path() + "/out.wav", sIn, {}};
         }},
        {"InputIsAFolder",
         [](const CTempFolder& folder) {
             const std::string sIn = folder.Path() + "/recording.wav";
             // A folder where the input file should be, so opening it as a file fails.
             mkdir(sIn.c_str(), 0755);
             return Invocation{sIn, folder.Path() + "/out.wav", sIn, {}};
         }},
        {"UnreadableInput", BadInput(PcmWave(2, 11025, 16, sData)), Lock::kInputUnreadable},
        {"EmptyInput", BadInput("")},
        {"FirstChunkNotRiff",
         BadInput(Chunk("RIFX", "WAVE" + PcmFormatChunk(2, 11025, 16) + Chunk("data", sData)))},
        {"RiffButNotWave",
         BadInput(Riff(PcmFormatChunk(2, 11025, 16) + Chunk("data", sData), "AVI "))},
        {"FormatChunkTooShort",
         BadInput(Riff(Chunk("fmt ", FormatFields(1, 2, 11025, 16).substr(0, 12)) +
                       Chunk("data", sData)))},
        {"NotPcm", BadInput(Riff(Chunk("fmt ", FormatFields(3, 2, 11025, 32) + Le16(0)) +
                                 Chunk("data", sData)))},
        {"Mono", BadInput(PcmWave(1, 11025, 16, sData))},
        {"EightBits", BadInput(PcmWave(2, 11025, 8, sData))},
        {"TwentyFourBits", BadInput(PcmWave(2, 11025, 24, sData.substr(0, 6000)))},
        {"RateBelow4000", BadInput(PcmWave(2, 3999, 16, sData))},
        {"RateAbove48000", BadInput(PcmWave(2, 48001, 16, sData))},
        {"NoDataChunk", BadInput(Riff(PcmFormatChunk(2, 11025, 16)))},
        {"DataCutOff",
         BadInput(Riff(PcmFormatChunk(2, 11025, 16) + ChunkClaiming("data", 40000, sData)))},
        {"DataCutOffAtABlockEdgeWithFunctionsOn",
         BadInput(Riff(PcmFormatChunk(2, 11025, 16) +
                       ChunkClaiming("data", 40000, sData.substr(0, 2 * 4096))),
                  {"--zoomcone", "--hushline"})},
        {"UnwritableOutputFolder",
         [](const CTempFolder& folder) {
             const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
             // The message must name the folder itself, since no file can be created there.
             return Invocation{sIn, folder.Path() + "/out.wav", folder.Path(), {}};
         },
         Lock::kFolderUnwritable},
        {"MissingOutputFolder", BadOutput("absent/out.wav", "absent")},
        {"OutputIsAFolder",
         [](const CTempFolder& folder) {
             const std::string sOut = folder.Path() + "/out.wav";
             mkdir(sOut.c_str(), 0755);
             const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
             return Invocation{sIn, sOut, sOut, {}};
         }},
        {"OutputIsTheInput", BadOutput("in.wav", "in.wav")},
        {"OutputIsTheInputByAnotherPath", BadOutput("./in.wav", "./in.wav")},
        {"OutputIsALinkToTheInput",
         [](const CTempFolder& folder) {
             const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
             const std::string sOut = folder.Path() + "/link.wav";
             // A relative link target, so it resolves to in.wav in the same folder.
             symlink("in.wav", sOut.c_str());
             return Invocation{sIn, sOut, sOut, {}};
         }},
        {"OutputIsAHardLinkToTheInput",
         [](const CTempFolder& folder) {
             const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
             const std::string sOut = folder.Path() + "/linked.wav";
             // Both names share one inode, so only a comparison of file identity can tell that the
             // output is the input.
             link(sIn.c_str(), sOut.c_str());
             return Invocation{sIn, sOut, sOut, {}};
         }},
        {"FailureKeepsAnEarlierOutput",
         [=](const CTempFolder& folder) {
             const std::string sIn = folder.Write(
                 "in.wav",
                 Riff(PcmFormatChunk(2, 11025, 16) + ChunkClaiming("data", 40000, sData)));
             // The input fails only after its data is read; out.wav must still hold this text
             // afterwards.
             const std::string sOut = folder.Write("out.wav", "an earlier result");
             return Invocation{sIn, sOut, sIn, {}};
         }},
    };
}

// Lets gtest print a case by its name instead of its raw bytes when a check fails.
void PrintTo(const FailureCase& c, std::ostream* pStream) {
    *pStream << c.sName;
}

class NkFilterFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NkFilterFailureTest, SaysWhichFileAndLeavesTheFolderAsItWas) {
    const FailureCase& c = GetParam();
    const CTempFolder folder;
    const Invocation invocation = c.prepare(folder);
    // Taken before any permission change; the snapshot compares names and contents only, not
    // modes.
    const auto before = FolderSnapshot(folder.Path());
    // A locked case runs nkfilter unprivileged; the folder lets it in, but no further.
    if (c.lock == Lock::kInputUnreadable) {
        chmod(folder.Path().c_str(), 0755);
        chmod(invocation.sIn.c_str(), 0);
    } else if (c.lock == Lock::kFolderUnwritable) {
        chmod(folder.Path().c_str(), 0555);
    }
    std::vector<std::string> args{invocation.sIn, invocation.sOut};
    args.insert(args.end(), invocation.options.begin(), invocation.options.end());
    const NkFilterResult result = RunNkFilter(args, c.lock != Lock::kNone);
    // Permissions are restored before the checks, so the snapshot can read everything and the
    // folder can be removed. This happens for every case, including cases that were never locked.
    chmod(invocation.sIn.c_str(), 0644);
    chmod(folder.Path().c_str(), 0755);

    EXPECT_EQ(result.nStatus, 1) << result.sErr;
    EXPECT_NE(result.sErr.find(invocation.sNamed), std::string::npos)
        << "names " << invocation.sNamed << ": " << result.sErr;
    // Only a full match with the earlier snapshot shows that no output, temporary file or changed
    // input was left.
    EXPECT_EQ(FolderSnapshot(folder.Path()), before);
}

// Each case's sName becomes the test name, so it must contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NkFilterFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return info.param.sName;
                         });

TEST(NkFilterArgumentsTest, WrongArgumentsEndWithStatus2AndWriteNothing) {
    const CTempFolder folder;
    const std::string sIn = folder.Write("in.wav", PcmWave(2, 11025, 16, GoodData()));
    const std::string sOut = folder.Path() + "/out.wav";
    const auto before = FolderSnapshot(folder.Path());
    // No arguments, one path, three paths, an unknown option, --switch without a value, and
    // switches with an unknown function, a missing value or a time that is not a number.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {sIn},
             {sIn, sOut, folder.Path() + "/third.wav"},
             {sIn, sOut, "--beam"},
             {sIn, sOut, "--switch"},
             {sIn, sOut, "--switch", "1.0:beam=on"},
             {sIn, sOut, "--switch=1.0:zoomcone"},
             {sIn, sOut, "--switch", "later:hushline=on"},
         }) {
        const NkFilterResult result = RunNkFilter(args);
        // Labels a failure by the last argument, which is the one that differs between cases.
        const std::string sArgs = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(result.nStatus, 2) << sArgs;
        EXPECT_NE(result.sErr.find("usage: nkfilter"), std::string::npos) << sArgs;
        EXPECT_EQ(FolderSnapshot(folder.Path()), before) << sArgs;
    }
}

TEST(NkFilterArgumentsTest, HelpExplainsAndEndsWithStatus0) {
    for (const std::string sHelp : {"--help", "-h"}) {
        // Help goes to standard output, not to the error stream used for usage errors.
        const NkFilterResult result = RunNkFilter({sHelp});
        EXPECT_EQ(result.nStatus, 0) << sHelp;
        EXPECT_NE(result.sOut.find("usage: nkfilter IN.wav OUT.wav"), std::string::npos) << sHelp;
        EXPECT_NE(result.sOut.find("--switch TIME:FUNCTION=on|off"), std::string::npos) << sHelp;
    }
}

}  // namespace
