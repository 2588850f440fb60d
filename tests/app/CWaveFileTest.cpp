/*
 * Tests CWaveFile, a reader that opens a RIFF WAVE file, exposes its format record through
 * GetFormat and hands out the bytes of its data chunk through Read until Read returns 0.
 * StartDataRead moves the reader back to the start of the data. Each test builds a file image with
 * the riff builders, writes it into a temporary folder, opens it, and then checks the format, the
 * bytes Read yields and the last result code after each step. The tests call Open first, then Read
 * repeatedly, with optional rewinds and more reads; Close or a second Open ends the previous file.
 * A table of malformed images checks that a bad file either fails to open and leaves no format, or
 * opens and yields only the bytes that are really in the file.
 */
#include "app/CWaveFile.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"

namespace {

using riff::Chunk;
using riff::ChunkClaiming;
using riff::Le16;
using riff::Le32;
using riff::Pattern;
using riff::PcmFormatChunk;
using riff::PcmWave;
using riff::Riff;

// The size of one read request in these tests. With this size, 10000 bytes of data come out as
// pieces of 4096, 4096 and 1808.
constexpr unsigned int kEngineBlock = 4096;

// Reads pieces of cbPiece bytes until Read returns 0 and returns everything read.
std::string ReadAll(CWaveFile& wave, unsigned int cbPiece) {
    std::string sData;
    std::vector<char> buffer(cbPiece);
    // A bound far above any test file, so that a reader that never ends fails instead of hanging.
    for (int nPieces = 0; nPieces < 1000000; ++nPieces) {
        const unsigned int cb = wave.Read(buffer.data(), cbPiece);
        // This check runs before the append, because the append copies cb bytes from a buffer that
        // holds only cbPiece bytes.
        EXPECT_LE(cb, cbPiece);
        // Only a count of 0 ends the loop. A short count that is not 0 keeps the loop reading, so
        // a reader that returns short pieces in the middle of the data must still deliver all of
        // it.
        if (cb == 0) {
            break;
        }
        sData.append(buffer.data(), cb);
    }
    return sData;
}

// Each test gets a new temporary folder and a reader that has never been opened. Write always uses
// the name test.wav, so a second call in the same test replaces the first file.
class WaveFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& sBytes) { return m_folder.Write("test.wav", sBytes); }

    // The folder is declared before the reader, so the folder is built first and destroyed last,
    // and it still exists while the reader is destroyed.
    CTempFolder m_folder;
    CWaveFile m_wave;
};

TEST_F(WaveFileTest, NewReaderIsClosed) {
    EXPECT_EQ(m_wave.GetFormat(), nullptr);
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
}

TEST_F(WaveFileTest, OpensStereoPcmAndKeepsItsFormat) {
    // An 18-byte PCM format chunk whose cbSize field holds junk: PCM has no extra bytes.
    const std::string sFmt = riff::FormatFields(1, 2, 44100, 16) + Le16(0x1234);
    // A single data chunk of 8 bytes follows the format chunk.
    ASSERT_TRUE(m_wave.Open(Write(Riff(Chunk("fmt ", sFmt) + Chunk("data", Pattern(8)))).c_str()));
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
    const CWaveFormat* pwfx = m_wave.GetFormat();
    ASSERT_NE(pwfx, nullptr);
    EXPECT_EQ(pwfx->GetFormatTag(), CWaveFormat::kFormatPcm);
    EXPECT_EQ(pwfx->GetChannels(), 2);
    EXPECT_EQ(pwfx->GetSamplesPerSec(), 44100u);
    // The byte rate is 44100 × 4 = 176400, and the block align is 2 channels × 2 bytes = 4.
    EXPECT_EQ(pwfx->GetAvgBytesPerSec(), 176400u);
    EXPECT_EQ(pwfx->GetBlockAlign(), 4);
    EXPECT_EQ(pwfx->GetBitsPerSample(), 16);
    // The extra size is 0 even though the file stores 0x1234 there, so for PCM the stored cbSize
    // field is not used.
    EXPECT_EQ(pwfx->GetExtraSize(), 0);
    EXPECT_EQ(ReadAll(m_wave, kEngineBlock), Pattern(8));
}

TEST_F(WaveFileTest, ReadsEngineBlocksToTheEndThenRewinds) {
    const std::string sData = Pattern(10000);
    ASSERT_TRUE(m_wave.Open(Write(PcmWave(2, 11025, 16, sData)).c_str()));
    std::vector<char> block(kEngineBlock);
    // 4096 + 4096 + 1808 = 10000. After the end, Read keeps returning 0 rather than failing.
    const unsigned int acbExpected[] = {4096, 4096, 1808, 0, 0};
    std::size_t ibData = 0;
    for (unsigned int cbExpected : acbExpected) {
        ASSERT_EQ(m_wave.Read(block.data(), kEngineBlock), cbExpected);
        // When cbExpected is 0, both sides are empty strings, so the reads after the end check
        // only their counts.
        EXPECT_EQ(std::string(block.data(), cbExpected), sData.substr(ibData, cbExpected));
        ibData += cbExpected;
    }
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
    // A rewind after the end gives back the first full block.
    ASSERT_TRUE(m_wave.StartDataRead());
    ASSERT_EQ(m_wave.Read(block.data(), kEngineBlock), kEngineBlock);
    EXPECT_EQ(std::string(block.data(), kEngineBlock), sData.substr(0, kEngineBlock));
    // A rewind in the middle of the data starts over as well.
    ASSERT_TRUE(m_wave.StartDataRead());
    EXPECT_EQ(ReadAll(m_wave, kEngineBlock), sData);
}

TEST_F(WaveFileTest, DataDoesNotDependOnPieceSize) {
    // Odd data, longer than two I/O buffers, followed by its pad byte and another chunk that must
    // not be read as data.
    const std::string sData = Pattern(2 * MMIO_DEFAULTBUFFER + 4001);
    const std::string sFile = Riff(PcmFormatChunk(1, 8000, 8) + Chunk("data", sData) +
                                   Chunk("LIST", "INFO" + Pattern(40, 2)));
    ASSERT_TRUE(m_wave.Open(Write(sFile).c_str()));
    // The piece sizes fall on both sides of 4096 and 8192, and 100000 is larger than the whole
    // data, so the test covers reads that cross buffer edges and a read that asks for more than
    // remains.
    for (unsigned int cbPiece : {1u, 3u, 7u, 4095u, 4096u, 4097u, 8192u, 8193u, 100000u}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << cbPiece);
        // Each pass rewinds first, because the pass before it left the reader at the end of the
        // data.
        ASSERT_TRUE(m_wave.StartDataRead());
        EXPECT_EQ(ReadAll(m_wave, cbPiece), sData);
    }
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
}

TEST_F(WaveFileTest, NonPcmFormatKeepsItsExtraBytesBehindTheRecord) {
    // Three extra bytes make the format chunk odd: the data chunk lies behind its pad byte.
    const std::string sExtra = "\x01\x02\x03";
    // The chunk body is 16 + 2 + 3 = 21 bytes, which is odd, so a pad byte sits before the data
    // chunk.
    const std::string sFmt = riff::FormatFields(0x11, 1, 11025, 4) + Le16(3) + sExtra;
    const std::string sData = Pattern(300);
    ASSERT_TRUE(m_wave.Open(Write(Riff(Chunk("fmt ", sFmt) + Chunk("data", sData))).c_str()));
    const CWaveFormat* pwfx = m_wave.GetFormat();
    ASSERT_NE(pwfx, nullptr);
    EXPECT_EQ(pwfx->GetFormatTag(), 0x11);
    ASSERT_EQ(pwfx->GetExtraSize(), 3);
    // The test reads the extra bytes from directly behind the record that GetFormat returns, so
    // they must be stored there.
    const char* pchExtra = reinterpret_cast<const char*>(pwfx) + sizeof(CWaveFormat);
    EXPECT_EQ(std::string(pchExtra, 3), sExtra);
    EXPECT_EQ(ReadAll(m_wave, kEngineBlock), sData);
}

// A data chunk that claims more than the file holds: the reader gives what is there, which the
// engine plays as the short last block, then 0; the last result code says the file was cut off.
TEST_F(WaveFileTest, DataCutOffByTheEndOfTheFileYieldsWhatIsThere) {
    const std::string sData = Pattern(6000);
    const std::string sFile =
        Riff(PcmFormatChunk(2, 11025, 16) + ChunkClaiming("data", 10000, sData));
    ASSERT_TRUE(m_wave.Open(Write(sFile).c_str()));
    std::vector<char> block(kEngineBlock);
    // The chunk claims 10000 bytes but holds 6000. The first full block comes back without an
    // error.
    ASSERT_EQ(m_wave.Read(block.data(), kEngineBlock), 4096u);
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
    // This read returns the remaining 1904 bytes and sets MMIOERR_CANNOTREAD in the same call.
    ASSERT_EQ(m_wave.Read(block.data(), kEngineBlock), 6000u - 4096u);
    EXPECT_EQ(std::string(block.data(), 6000 - 4096), sData.substr(4096));
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTREAD);
    EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), 0u);
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTREAD);

    // The rewind resets the result code to no error, and the same 6000 bytes can be read again.
    ASSERT_TRUE(m_wave.StartDataRead());
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadAll(m_wave, kEngineBlock), sData);
}

TEST_F(WaveFileTest, DataCutOffAtABlockBoundaryEndsWithZero) {
    // The data is exactly two blocks (8192 bytes), so both full reads succeed. The shortfall shows
    // only on the third call, which returns 0 and sets the error.
    const std::string sData = Pattern(2 * kEngineBlock);
    const std::string sFile =
        Riff(PcmFormatChunk(2, 11025, 16) + ChunkClaiming("data", 10000, sData));
    ASSERT_TRUE(m_wave.Open(Write(sFile).c_str()));
    std::vector<char> block(kEngineBlock);
    EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), kEngineBlock);
    EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), kEngineBlock);
    EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), 0u);
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTREAD);
}

TEST_F(WaveFileTest, EmptyDataChunkReadsNothing) {
    // An empty data chunk is not a cut-off chunk. Each Read returns 0 and each rewind succeeds,
    // and no error is reported.
    ASSERT_TRUE(m_wave.Open(Write(PcmWave(2, 11025, 16, "")).c_str()));
    std::vector<char> block(kEngineBlock);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), 0u);
        EXPECT_TRUE(m_wave.StartDataRead());
    }
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_NOERROR);
}

TEST_F(WaveFileTest, FileWithoutDataOpensButReadsNothing) {
    // Open succeeds once the format is found. The missing data chunk shows only in the result
    // code, and after that Read returns 0 and the rewind fails.
    ASSERT_TRUE(m_wave.Open(Write(Riff(PcmFormatChunk(1, 11025, 16))).c_str()));
    EXPECT_NE(m_wave.GetFormat(), nullptr);
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CHUNKNOTFOUND);
    char ach[16];
    EXPECT_EQ(m_wave.Read(ach, sizeof ach), 0u);
    EXPECT_FALSE(m_wave.StartDataRead());
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CHUNKNOTFOUND);
}

// The file is cut short while it is being read (replaced by a copy, say): the rewind no longer
// finds the data, and what is left of the old count must not be read from wherever the file
// stands now.
TEST_F(WaveFileTest, RewindThatFindsNoDataLeavesNothingToRead) {
    const std::string sFile = PcmWave(2, 11025, 16, Pattern(3 * MMIO_DEFAULTBUFFER));
    const std::string sPath = Write(sFile);
    ASSERT_TRUE(m_wave.Open(sPath.c_str()));
    std::vector<char> block(2 * MMIO_DEFAULTBUFFER);
    ASSERT_EQ(m_wave.Read(block.data(), 2 * MMIO_DEFAULTBUFFER), 2u * MMIO_DEFAULTBUFFER);
    // Length 30 falls between the 20 bytes of the RIFF and fmt headers and the 36 bytes where the
    // format body ends, so a rewind that looks for the data again cannot find it.
    ASSERT_EQ(truncate(sPath.c_str(), 30), 0);  // ends inside the format chunk
    EXPECT_FALSE(m_wave.StartDataRead());
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CHUNKNOTFOUND);
    // After the failed rewind, Read returns 0 even though a whole buffer of data was still counted
    // as unread.
    EXPECT_EQ(m_wave.Read(block.data(), kEngineBlock), 0u);
}

// A second Close changes nothing. After a close, Read and StartDataRead report different codes:
// MMSYSERR_INVALHANDLE for Read and MMIOERR_CANNOTSEEK for StartDataRead.
TEST_F(WaveFileTest, CloseIsHarmlessWhenClosedAndAClosedReaderReadsNothing) {
    ASSERT_TRUE(m_wave.Open(Write(PcmWave(1, 11025, 16, Pattern(64))).c_str()));
    m_wave.Close();
    m_wave.Close();
    EXPECT_EQ(m_wave.GetFormat(), nullptr);
    char ach[16];
    EXPECT_EQ(m_wave.Read(ach, sizeof ach), 0u);
    EXPECT_EQ(m_wave.GetLastResult(), MMSYSERR_INVALHANDLE);
    EXPECT_FALSE(m_wave.StartDataRead());
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTSEEK);
}

TEST_F(WaveFileTest, OpenAgainReplacesTheOpenFile) {
    const std::string sFirst = m_folder.Write("first.wav", PcmWave(2, 44100, 16, Pattern(64, 1)));
    const std::string sSecond = m_folder.Write("second.wav", PcmWave(1, 11025, 8, Pattern(50, 2)));
    ASSERT_TRUE(m_wave.Open(sFirst.c_str()));
    ASSERT_TRUE(m_wave.Open(sSecond.c_str()));
    // The channel count of the second file (1) shows that the first file's format was replaced.
    EXPECT_EQ(m_wave.GetFormat()->GetChannels(), 1);
    EXPECT_EQ(ReadAll(m_wave, kEngineBlock), Pattern(50, 2));
    // A failed open leaves nothing of the previous file.
    EXPECT_FALSE(m_wave.Open(m_folder.Write("bad.wav", "RIFF").c_str()));
    EXPECT_EQ(m_wave.GetFormat(), nullptr);
    char ach[16];
    EXPECT_EQ(m_wave.Read(ach, sizeof ach), 0u);
}

// One row of the malformed table. sData and nEndResult are checked only for rows where bOpens is
// TRUE.
struct MalformedCase {
    const char* pszName;
    std::string sFile;
    BOOL bOpens;
    MMRESULT nOpenResult;  // last result code after Open
    std::string sData;     // everything Read yields, when it opens
    MMRESULT nEndResult;   // last result code after reading to the end, when it opens
};

std::vector<MalformedCase> MalformedCases() {
    const std::string sFmt = PcmFormatChunk(2, 11025, 16);
    const std::string sFields = riff::FormatFields(1, 2, 11025, 16);
    const std::string sData = Pattern(1000);
    const std::string sBigData = Pattern(70000);
    // Non-PCM fields (tag 0x11) followed by an extra count.
    const auto NonPcmFmt = [](std::uint16_t cbExtra, const std::string& sExtra) {
        return riff::FormatFields(0x11, 1, 11025, 4) + Le16(cbExtra) + sExtra;
    };
    std::string sManyChunks;
    // 1000 empty JUNK chunks, which are 8000 bytes of headers the reader has to step over before
    // it reaches the format.
    for (int i = 0; i < 1000; ++i) {
        sManyChunks += Chunk("JUNK", "");
    }
    const MMRESULT kOk = MMSYSERR_NOERROR;
    const MMRESULT kNotFound = MMIOERR_CHUNKNOTFOUND;
    const MMRESULT kShort = MMIOERR_CANNOTREAD;
    const MMRESULT kNotWave = MMIOERR_INVALIDFILE;
    // A cut-off or too-small header gives MMIOERR_CHUNKNOTFOUND, but a wrong identifier or form
    // type gives MMIOERR_INVALIDFILE. A short or inconsistent format gives MMIOERR_CANNOTREAD even
    // when more bytes follow, as with the 0xFFFF extra count placed before 70000 data bytes. A
    // format that can be read opens the file; after that, a data chunk that cannot be found gives
    // CHUNKNOTFOUND, and a data chunk claiming more than the file holds yields what is there and
    // ends with CANNOTREAD.
    return {
        {"zero-length file", "", FALSE, kNotFound, "", kOk},
        {"only the RIFF identifier", "RIFF", FALSE, kNotFound, "", kOk},
        {"RIFF chunk without chunks", Riff(""), FALSE, kNotFound, "", kOk},
        {"RIFF size 0", ChunkClaiming("RIFF", 0, "WAVE" + sFmt + Chunk("data", sData)), FALSE,
         kNotFound, "", kOk},
        {"RIFF chunk too small for the format header",
         ChunkClaiming("RIFF", 4 + 4, "WAVE" + sFmt + Chunk("data", sData)), FALSE, kNotFound, "",
         kOk},
        {"big-endian RIFX", ChunkClaiming("RIFX", 4, "WAVE"), FALSE, kNotWave, "", kOk},
        {"RIFF of another form", Riff(sFmt + Chunk("data", sData), "AVI "), FALSE, kNotWave, "",
         kOk},
        {"first chunk a LIST", Chunk("LIST", "WAVE" + sFmt), FALSE, kNotWave, "", kOk},
        {"text file", "This is not a wave file.\n", FALSE, kNotWave, "", kOk},
        {"format chunk shorter than 16 bytes",
         Riff(Chunk("fmt ", sFields.substr(0, 14)) + Chunk("data", sData)), FALSE, kShort, "", kOk},
        {"file ends inside the format chunk",
         ChunkClaiming("RIFF", 100, "WAVE" + ChunkClaiming("fmt ", 16, sFields.substr(0, 10))),
         FALSE, kShort, "", kOk},
        {"non-PCM format without room for the extra count",
         Riff(Chunk("fmt ", riff::FormatFields(3, 1, 11025, 32)) + Chunk("data", sData)), FALSE,
         kShort, "", kOk},
        {"extra count larger than the format chunk",
         Riff(Chunk("fmt ", NonPcmFmt(0xFFFF, "ab")) + Chunk("data", sBigData)), FALSE, kShort, "",
         kOk},
        {"extra count cut off by the end of the file",
         ChunkClaiming("RIFF", 0xFFFF,
                       "WAVE" + ChunkClaiming("fmt ", 18 + 0xFFFF, NonPcmFmt(0xFFFF, Pattern(40)))),
         FALSE, kShort, "", kOk},
        {"chunk before the format claims more than the file",
         Riff(ChunkClaiming("JUNK", 0xFFFFFFFF, "xx") + sFmt + Chunk("data", sData)), FALSE,
         kNotFound, "", kOk},
        {"data before the format claims more than the file",
         Riff(ChunkClaiming("data", 50000, sData) + sFmt), FALSE, kNotFound, "", kOk},
        {"format chunk claims more than the file",
         ChunkClaiming("RIFF", 0xFFFFFFF0, "WAVE" + ChunkClaiming("fmt ", 0xFFFFFFF0, sFields)),
         TRUE, kNotFound, "", kNotFound},
        {"no data chunk", Riff(sFmt), TRUE, kNotFound, "", kNotFound},
        {"data chunk header cut off", ChunkClaiming("RIFF", 100, "WAVE" + sFmt + "da"), TRUE,
         kNotFound, "", kNotFound},
        {"data chunk outside the RIFF chunk",
         ChunkClaiming("RIFF", static_cast<std::uint32_t>(4 + sFmt.size()), "WAVE" + sFmt) +
             Chunk("data", sData),
         TRUE, kNotFound, "", kNotFound},
        {"data chunk claims more than the file", Riff(sFmt + ChunkClaiming("data", 10000, sData)),
         TRUE, kOk, sData, kShort},
        {"data chunk claims 4 GiB", Riff(sFmt + ChunkClaiming("data", 0xFFFFFFFF, sData)), TRUE,
         kOk, sData, kShort},
        {"format chunk after the data chunk", Riff(Chunk("data", sData) + sFmt), TRUE, kOk, sData,
         kOk},
        {"odd chunks with pad bytes around the data",
         Riff(Chunk("JUNK", Pattern(3)) + Chunk("LIST", "INFO" + Pattern(5)) + sFmt +
              Chunk("data", Pattern(101)) + Chunk("LIST", "INFO" + Pattern(9))),
         TRUE, kOk, Pattern(101), kOk},
        {"odd data without its pad byte at the end of the file",
         ChunkClaiming("RIFF", static_cast<std::uint32_t>(4 + sFmt.size() + 8 + 101),
                       "WAVE" + sFmt + ChunkClaiming("data", 101, Pattern(101))),
         TRUE, kOk, Pattern(101), kOk},
        {"a thousand empty chunks before the format",
         Riff(sManyChunks + sFmt + Chunk("data", sData)), TRUE, kOk, sData, kOk},
    };
}

TEST_F(WaveFileTest, MalformedFilesFailCleanlyOrYieldOnlyWhatIsThere) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.pszName);
        // Each row uses its own reader, so no state from an earlier row carries over. ReadAll
        // reads in pieces of 1000 bytes.
        CWaveFile wave;
        ASSERT_EQ(wave.Open(Write(c.sFile).c_str()), c.bOpens);
        EXPECT_EQ(wave.GetLastResult(), c.nOpenResult);
        if (!c.bOpens) {
            EXPECT_EQ(wave.GetFormat(), nullptr);
            continue;
        }
        EXPECT_NE(wave.GetFormat(), nullptr);
        EXPECT_EQ(ReadAll(wave, 1000), c.sData);
        EXPECT_EQ(wave.GetLastResult(), c.nEndResult);
    }
}

TEST_F(WaveFileTest, FilesThatDoNotOpen) {
    const std::string sFifo = m_folder.Path() + "/pipe.wav";
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    const std::string sPlain = Write(PcmWave(2, 11025, 16, Pattern(10)));
    for (const std::string& sPath :
         {m_folder.Path() + "/missing.wav", m_folder.Path(), sFifo, sPlain + "/below-a-file.wav"}) {
        SCOPED_TRACE(sPath);
        EXPECT_FALSE(m_wave.Open(sPath.c_str()));
        EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTOPEN);
        EXPECT_EQ(m_wave.GetFormat(), nullptr);
    }
}

// /proc/self/mem opens as a regular file but fails every read at offset 0: a real read error.
TEST_F(WaveFileTest, ReadErrorFailsOpen) {
    // The test is skipped where the process may not read its own memory file.
    if (access("/proc/self/mem", R_OK) != 0) {
        GTEST_SKIP() << "/proc/self/mem is not readable here";
    }
    EXPECT_FALSE(m_wave.Open("/proc/self/mem"));
    EXPECT_EQ(m_wave.GetLastResult(), MMIOERR_CANNOTREAD);
}

// Exit codes of the unprivileged child below.
constexpr int kChildPassed = 0;
constexpr int kChildCannotDrop = 77;
constexpr int kChildCannotReach = 78;
// The unprivileged account of Debian.
constexpr uid_t kNobody = 65534;

// Runs fn in a child process, as the unprivileged user when the test runs as root (root reads
// any file whatever its mode), and returns its exit code.
int RunUnprivileged(const std::function<int()>& fn) {
    // The child ends through _exit, which skips exit handlers and stream flushing, so the child
    // never returns into the test framework's code.
    const pid_t pid = fork();
    if (pid == 0) {
        // setgroups and setgid come before setuid, because once setuid gives up root the process
        // can no longer change its groups.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(kChildCannotDrop);
        }
        _exit(fn());
    }
    int nStatus = 0;
    // A failed fork, a failed wait or a child killed by a signal all return -1, which matches none
    // of the child exit codes.
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus)) {
        return -1;
    }
    return WEXITSTATUS(nStatus);
}

TEST_F(WaveFileTest, UnreadableFileDoesNotOpen) {
    const std::string sWave = PcmWave(2, 11025, 16, Pattern(10));
    const std::string sReadable = m_folder.Write("readable.wav", sWave);
    const std::string sLocked = m_folder.Write("locked.wav", sWave);
    // The readable copy and the 0755 folder let the child first prove that it can reach the folder
    // at all. Only then is a failure on the locked file meaningful.
    ASSERT_EQ(chmod(sReadable.c_str(), 0644), 0);
    ASSERT_EQ(chmod(sLocked.c_str(), 0), 0);
    ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);
    const int nExit = RunUnprivileged([&] {
        CWaveFile wave;
        if (!wave.Open(sReadable.c_str())) {
            return kChildCannotReach;
        }
        MMIOINFO info{};
        // The library open is called directly to confirm that the mode really denies access. The
        // reader itself is expected to report the same refusal as MMIOERR_CANNOTOPEN.
        const HMMIO hmmio = mmioOpenA(sLocked.c_str(), &info, MMIO_READ | MMIO_ALLOCBUF);
        const bool bDenied = !hmmio && info.wErrorRet == MMIOERR_ACCESSDENIED;
        const bool bReaderFails =
            !wave.Open(sLocked.c_str()) && wave.GetLastResult() == MMIOERR_CANNOTOPEN;
        return bDenied && bReaderFails ? kChildPassed : 1;
    });
    if (nExit == kChildCannotDrop) {
        GTEST_SKIP() << "cannot drop root privileges here";
    }
    if (nExit == kChildCannotReach) {
        GTEST_SKIP() << "the temporary folder is out of reach of an unprivileged user";
    }
    EXPECT_EQ(nExit, kChildPassed) << "1: the locked file opened or failed with the wrong code";
}

}  // namespace
