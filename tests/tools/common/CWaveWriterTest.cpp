/*
 * Checks CWaveWriter against the real file system. Each test creates a writer for a path in a
 * fresh temporary folder, writes 16-bit samples, then commits, abandons or destroys the writer. It
 * then inspects the result through the program's own wave reader, stat and a directory listing.
 * Names shows whether anything was left beside the destination, Contents reads a file's bytes, and
 * Ramp builds samples that differ from one to the next, so a lost, repeated or reordered piece
 * shows up.
 */
#include "tools/common/CWaveWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CTempFolder.h"
#include "tests/tools/common/WaveReadBack.h"

namespace {

// The names in a folder, hidden ones too.
std::vector<std::string> Names(const std::string& sFolder) {
    std::vector<std::string> names;
    DIR* pDir = opendir(sFolder.c_str());
    // When opendir fails, pDir is null, the loop body never runs and the result is empty.
    while (const dirent* pEntry = pDir ? readdir(pDir) : nullptr) {
        const std::string sName = pEntry->d_name;
        if (sName != "." && sName != "..") {
            names.push_back(sName);
        }
    }
    if (pDir) {
        closedir(pDir);
    }
    return names;
}

std::string Contents(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) {
        // The multiplier spreads consecutive samples over the whole 16-bit range: i = 5 gives
        // 39595, which becomes -25941 as int16_t.
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 7919u));
    }
    // The two extremes check that the sign and the byte order survive the round trip; a ramp
    // shorter than two samples keeps its plain values.
    if (n >= 2) {
        samples.front() = std::numeric_limits<int16_t>::min();
        samples.back() = std::numeric_limits<int16_t>::max();
    }
    return samples;
}

class CWaveWriterTest : public ::testing::Test {
protected:
    std::string Path(const std::string& sName) const { return m_folder.Path() + "/" + sName; }

    CTempFolder m_folder;
    std::string m_sError;
};

// Pieces larger and smaller than the writer's own 4096-byte chunks.
TEST_F(CWaveWriterTest, WrittenFileReadsBackWithItsFormatAndSamples) {
    struct Case {
        int nRate;
        int nChannels;
        size_t nSamples;
    };
    // Each case reuses out.wav, so from the second case on Commit replaces the previous case's
    // file. The empty case makes no Write call, which leaves a file of header only.
    for (const Case& c : {Case{11025, 1, 5000}, Case{48000, 2, 2 * 3001}, Case{4000, 1, 0}}) {
        const std::string sPath = Path("out.wav");
        const std::vector<int16_t> samples = Ramp(c.nSamples);
        {
            CWaveWriter writer;
            ASSERT_TRUE(writer.Create(sPath, c.nRate, c.nChannels, &m_sError)) << m_sError;
            for (size_t nDone = 0; nDone < samples.size();) {
                // 3001 samples are 6002 bytes. 5000 mono samples go as 3001 + 1999, and 6002
                // stereo samples as 3001 + 3001.
                const size_t nPiece = std::min<size_t>(samples.size() - nDone, 3001);
                ASSERT_TRUE(writer.Write(samples.data() + nDone, nPiece, &m_sError)) << m_sError;
                nDone += nPiece;
            }
            // DataBytes counts bytes, two per sample, summed over every Write before Commit.
            EXPECT_EQ(writer.DataBytes(), 2 * c.nSamples);
            ASSERT_TRUE(writer.Commit(&m_sError)) << m_sError;
        }
        const WaveContents wave = ReadWave(sPath);
        ASSERT_TRUE(wave.bRead) << c.nRate;
        EXPECT_EQ(wave.format.GetFormatTag(), 1);
        EXPECT_EQ(wave.format.GetChannels(), c.nChannels);
        EXPECT_EQ(wave.format.GetSamplesPerSec(), static_cast<uint32_t>(c.nRate));
        EXPECT_EQ(wave.format.GetBitsPerSample(), 16);
        EXPECT_EQ(wave.format.GetBlockAlign(), 2 * c.nChannels);
        EXPECT_EQ(wave.format.GetAvgBytesPerSec(),
                  static_cast<uint32_t>(2 * c.nChannels * c.nRate));
        EXPECT_EQ(wave.samples, samples) << c.nRate;
        struct stat info;
        ASSERT_EQ(stat(sPath.c_str(), &info), 0);
        // A 44-byte header followed only by the data: 5000 samples give 10044 bytes, and the empty
        // case gives 44.
        EXPECT_EQ(info.st_size, static_cast<off_t>(44 + 2 * c.nSamples))
            << "nothing after the data";
        // Only the destination remains, so whatever the writer used while writing is gone after
        // Commit.
        EXPECT_EQ(Names(m_folder.Path()), std::vector<std::string>{"out.wav"});
    }
}

// A new file gets the mode any new file gets, not the private one of a temporary file.
TEST_F(CWaveWriterTest, CommittedFileHasTheUsualModeOfANewFile) {
    // With mask 022, a new file made with the usual 0666 comes out as 0644; a private temporary
    // mode would show up here instead.
    const mode_t nOldMask = umask(022);
    CWaveWriter writer;
    ASSERT_TRUE(writer.Create(Path("out.wav"), 11025, 1, &m_sError)) << m_sError;
    ASSERT_TRUE(writer.Commit(&m_sError)) << m_sError;
    umask(nOldMask);
    struct stat info;
    ASSERT_EQ(stat(Path("out.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Until Commit nothing has the destination's name; without Commit nothing is left at all, and an
// earlier file of that name stays as it was.
TEST_F(CWaveWriterTest, AbandonedOrDestroyedWriterLeavesNothing) {
    // All four combinations of an existing destination and an explicit Abandon versus plain
    // destruction.
    for (const bool bEarlierFile : {false, true}) {
        for (const bool bAbandon : {false, true}) {
            if (bEarlierFile) {
                m_folder.Write("out.wav", "earlier");
            }
            const std::vector<std::string> before = Names(m_folder.Path());
            {
                CWaveWriter writer;
                ASSERT_TRUE(writer.Create(Path("out.wav"), 11025, 1, &m_sError)) << m_sError;
                const std::vector<int16_t> samples = Ramp(10000);
                ASSERT_TRUE(writer.Write(samples.data(), samples.size(), &m_sError)) << m_sError;
                // While writing, the data lives in one extra entry in the folder, not under the
                // destination's name.
                EXPECT_EQ(Names(m_folder.Path()).size(), before.size() + 1) << "a file beside it";
                if (bEarlierFile) {
                    EXPECT_EQ(Contents(Path("out.wav")), "earlier");
                }
                if (bAbandon) {
                    writer.Abandon();
                    EXPECT_EQ(Names(m_folder.Path()), before);
                }
            }
            EXPECT_EQ(Names(m_folder.Path()), before);
            if (bEarlierFile) {
                EXPECT_EQ(Contents(Path("out.wav")), "earlier");
                // Removed so that the next combination starts from the same folder contents.
                unlink(Path("out.wav").c_str());
            }
        }
    }
}

// Commit renames the finished file over the old one: whoever has the old one open still reads it
// whole, and the name never shows a half-written file.
TEST_F(CWaveWriterTest, CommitReplacesAnExistingFileAtomically) {
    const std::string sOld(5000, 'o');
    const std::string sPath = m_folder.Write("out.wav", sOld);
    // This descriptor keeps the old file's inode open across the Commit.
    const int fdOld = open(sPath.c_str(), O_RDONLY);
    ASSERT_GE(fdOld, 0);
    CWaveWriter writer;
    ASSERT_TRUE(writer.Create(sPath, 22050, 1, &m_sError)) << m_sError;
    const std::vector<int16_t> samples = Ramp(3000);
    ASSERT_TRUE(writer.Write(samples.data(), samples.size(), &m_sError)) << m_sError;
    ASSERT_TRUE(writer.Commit(&m_sError)) << m_sError;

    // One byte more than the old size: if the old inode had been rewritten in place with the
    // longer new file (44 + 6000 bytes), pread would return more than 5000.
    std::string sStillOld(sOld.size() + 1, '\0');
    EXPECT_EQ(pread(fdOld, sStillOld.data(), sStillOld.size(), 0),
              static_cast<ssize_t>(sOld.size()));
    sStillOld.resize(sOld.size());
    EXPECT_EQ(sStillOld, sOld);
    close(fdOld);
    EXPECT_EQ(ReadWave(sPath).samples, samples);
    EXPECT_EQ(Names(m_folder.Path()), std::vector<std::string>{"out.wav"});
}

TEST_F(CWaveWriterTest, CreateInAMissingFolderFailsNamingItAndMakesNothing) {
    CWaveWriter writer;
    const std::string sFolder = Path("absent");
    // The parent folder is absent, so Create must fail and the message must name that folder.
    EXPECT_FALSE(writer.Create(sFolder + "/out.wav", 11025, 1, &m_sError));
    EXPECT_NE(m_sError.find(sFolder), std::string::npos) << m_sError;
    EXPECT_TRUE(Names(m_folder.Path()).empty());
}

}  // namespace
