/*
 * Tests the buffered RIFF file reader through its Win32-style mmio calls. Each test gets a fresh
 * temporary folder, and bytes built by the chunk helpers are written there as files. Tests that
 * open files through OpenBytes leave the handle for TearDown to close before the folder is
 * removed. The cases cover chunk descent, search and ascent bounded by a parent, reads and seeks
 * across buffer boundaries, and direct buffer access through mmioGetInfo, mmioAdvance and
 * mmioSetInfo. They also cover refused handles and records, open failures and read errors.
 */
#include "platform/Mmio.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace {

std::string Le32(std::uint32_t n) {
    // Writes n as four little-endian bytes, so 16 becomes "\x10\0\0\0".
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>(n >> (8 * i));
    }
    return s;
}

// A chunk with the size it claims; the pad byte after odd bodies is added by the caller.
std::string Chunk(const std::string& sId, std::uint32_t cbClaimed, const std::string& sBody) {
    // The claimed size is written as given, so it can disagree with the body to build broken
    // files.
    return sId + Le32(cbClaimed) + sBody;
}

std::string Chunk(const std::string& sId, const std::string& sBody) {
    // An odd body gets one zero pad byte that the claimed size leaves out. A 5-byte body is stored
    // with size 5 in 14 bytes.
    const std::string sPad = sBody.size() % 2 ? std::string(1, '\0') : std::string();
    return Chunk(sId, static_cast<std::uint32_t>(sBody.size()), sBody) + sPad;
}

std::string Riff(const std::string& sForm, const std::string& sBody) {
    // The RIFF size covers the form type and the body, so the file is 8 bytes longer than the size
    // it claims.
    return Chunk("RIFF", sForm + sBody);
}

// Bytes that differ from their neighbours, so a wrong offset shows.
std::string Pattern(std::size_t cb) {
    std::string s(cb, '\0');
    for (std::size_t i = 0; i < cb; ++i) {
        // The i / 251 term shifts the 256-byte cycle of i * 7. Byte 0 is 0 but byte 256 is 1, so a
        // read from the wrong buffer shows.
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return s;
}

// A nonzero return stops nftw. With FTW_DEPTH each folder is visited after its contents, so remove
// finds it empty.
int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*) {
    return std::remove(pszPath);
}

class MmioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszTmp = std::getenv("TMPDIR");
        // mkdtemp fills in the XXXXXX of sTemplate in place, so afterwards sTemplate is the
        // created folder's path.
        std::string sTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/mmio-XXXXXX";
        ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
        m_sFolder = sTemplate;
    }
    void TearDown() override {
        if (m_hmmio) {
            mmioClose(m_hmmio);
        }
        if (!m_sFolder.empty()) {
            // FTW_PHYS makes the walk remove links themselves rather than follow them, and nftw
            // uses at most 8 open descriptors.
            nftw(m_sFolder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
        }
    }

    std::string Write(const std::string& sName, const std::string& sBytes) {
        const std::string sPath = m_sFolder + "/" + sName;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anyone opens it.
        std::ofstream(sPath, std::ios::binary) << sBytes;
        return sPath;
    }

    // Opens the bytes as a file; the fixture closes it.
    HMMIO OpenBytes(const std::string& sBytes) {
        m_hmmio = mmioOpenA(Write("file.riff", sBytes).c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        return m_hmmio;
    }

    std::string m_sFolder;
    HMMIO m_hmmio = nullptr;
};

TEST_F(MmioTest, FourCcIsTheFileBytesReadLittleEndian) {
    // The first character goes in the low byte, so the value equals the four file bytes read
    // little-endian ('R' is 0x52).
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(mmioFOURCC('f', 'm', 't', ' '), 0x20746D66u);
}

TEST_F(MmioTest, DescendsIntoTopLevelChunkAndReadsItsFormType) {
    const std::string sFile = Riff("WAVE", Chunk("fmt ", Pattern(16)));
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ck{};
    ASSERT_EQ(mmioDescend(hmmio, &ck, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.ckid, FOURCC_RIFF);
    // cksize is what RIFF claims, the file size less its 8-byte header, and the data offset 8
    // points at the form type.
    EXPECT_EQ(ck.cksize, sFile.size() - 8);
    EXPECT_EQ(ck.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
    EXPECT_EQ(ck.dwDataOffset, 8u);
    EXPECT_EQ(ck.dwFlags, 0u);
    // Descending into a RIFF chunk also reads its 4-byte form type, so the position ends at 12.
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 12) << "positioned past the form type";

    MMCKINFO ckFmt{};
    ASSERT_EQ(mmioDescend(hmmio, &ckFmt, &ck, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ckFmt.ckid, mmioFOURCC('f', 'm', 't', ' '));
    EXPECT_EQ(ckFmt.fccType, 0u);
    // The fmt data starts at 12 + 8 = 20. fccType stays 0 because only RIFF and LIST chunks carry
    // a form type.
    EXPECT_EQ(ckFmt.dwDataOffset, 20u);
}

TEST_F(MmioTest, FindChunkSkipsOddChunksAndTheirPadBytes) {
    // "odd " has 5 bytes plus a pad; "two " starts at an even offset behind the pad.
    const std::string sFile =
        Riff("WAVE", Chunk("odd ", Pattern(5)) + Chunk("LIST", "INFO" + Pattern(3)) +
                         Chunk("two ", Pattern(6)));
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ckRiff{};
    ASSERT_EQ(mmioDescend(hmmio, &ckRiff, nullptr, 0), MMSYSERR_NOERROR);
    MMCKINFO ck{};
    ck.ckid = mmioFOURCC('t', 'w', 'o', ' ');
    ASSERT_EQ(mmioDescend(hmmio, &ck, &ckRiff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    // The offset is 12, then "odd " (8 + 5 + 1 pad = 14), then LIST (8 + 4 + 3 + 1 pad = 16), then
    // the 8-byte header of "two ".
    EXPECT_EQ(ck.dwDataOffset, 12u + (8 + 6) + (8 + 8) + 8);
    EXPECT_EQ(ck.cksize, 6u);
    char ach[6];
    ASSERT_EQ(mmioRead(hmmio, ach, sizeof ach), 6);
    EXPECT_EQ(std::string(ach, 6), Pattern(6));

    // Ascending out of an odd chunk lands behind its pad byte, on the next header.
    mmioSeek(hmmio, 12, SEEK_SET);
    MMCKINFO ckOdd{};
    ASSERT_EQ(mmioDescend(hmmio, &ckOdd, &ckRiff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(hmmio, &ckOdd), MMSYSERR_NOERROR);
    // 12 + 8-byte header + 5 body bytes + 1 pad = 26, where the LIST header starts.
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 12 + 8 + 6);
    MMCKINFO ckList{};
    ASSERT_EQ(mmioDescend(hmmio, &ckList, &ckRiff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ckList.ckid, FOURCC_LIST);
    // LIST is read like RIFF: its form type follows the header.
    EXPECT_EQ(ckList.fccType, mmioFOURCC('I', 'N', 'F', 'O'));
}

TEST_F(MmioTest, SearchNeverLooksBeyondTheParent) {
    // The RIFF chunk claims only its form type and "fmt "; "data" follows outside it.
    const std::string sInside = Chunk("fmt ", Pattern(16));
    // RIFF claims 4 + 24 = 28 bytes and so ends at 36, exactly where the "data" header begins.
    const std::string sFile =
        Chunk("RIFF", static_cast<std::uint32_t>(4 + sInside.size()), "WAVE" + sInside) +
        Chunk("data", Pattern(8));
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ckRiff{};
    ASSERT_EQ(mmioDescend(hmmio, &ckRiff, nullptr, 0), MMSYSERR_NOERROR);
    MMCKINFO ck{};
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(hmmio, &ck, &ckRiff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    // A failed search leaves the record as the caller filled it and returns the position to just
    // past the parent's form type.
    EXPECT_EQ(ck.ckid, mmioFOURCC('d', 'a', 't', 'a')) << "record untouched on failure";
    EXPECT_EQ(ck.cksize, 0u);
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 12) << "position restored on failure";
    // Without the parent the same search finds it.
    EXPECT_EQ(mmioDescend(hmmio, &ck, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    // The file is 36 + 16 = 52 bytes and "data" has its data at 44, which is 52 - 8.
    EXPECT_EQ(ck.dwDataOffset, sFile.size() - 8);
}

TEST_F(MmioTest, HeaderStraddlingTheParentEndIsNotFound) {
    // The parent ends 4 bytes into the "data" header.
    const std::string sBody = "WAVE" + Chunk("data", Pattern(2));
    // The parent claims 8 bytes and so ends at 16. The "data" header starts at 12, so only 4 of
    // its 8 header bytes lie inside.
    const std::string sFile = Chunk("RIFF", 4 + 4, sBody);
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ckRiff{};
    ASSERT_EQ(mmioDescend(hmmio, &ckRiff, nullptr, 0), MMSYSERR_NOERROR);
    MMCKINFO ck{};
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(hmmio, &ck, &ckRiff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(MmioTest, ChunkLargerThanTheFileIsReportedAsClaimedAndReadsEndAtTheFile) {
    const std::string sFile = Riff("WAVE", Chunk("big ", 0xFFFFFFF0u, Pattern(10)));
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ckRiff{};
    ASSERT_EQ(mmioDescend(hmmio, &ckRiff, nullptr, 0), MMSYSERR_NOERROR);
    MMCKINFO ck{};
    // Without a parent, the descent reads the next header from the current position 12.
    ASSERT_EQ(mmioDescend(hmmio, &ck, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.cksize, 0xFFFFFFF0u);
    char ach[64];
    // Reads end where the file ends, after the 10 real bytes, not where the claimed size ends.
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 10);
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 0);
    // Searching past it runs off the end of the file, and past the 32-bit offsets of RIFF.
    mmioSeek(hmmio, 12, SEEK_SET);
    MMCKINFO ckNext{};
    ckNext.ckid = mmioFOURCC('n', 'e', 'x', 't');
    // The next header would sit at 20 + 0xFFFFFFF0, past the end of the file.
    EXPECT_EQ(mmioDescend(hmmio, &ckNext, nullptr, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(mmioAscend(hmmio, &ck), MMSYSERR_NOERROR);
    // Ascending seeks to data offset plus claimed size. The size is even, so no pad is added, and
    // the target lies past the file's end, where reads give 0.
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 20L + 0xFFFFFFF0L);
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 0);
}

TEST_F(MmioTest, IncompleteHeadersAreNotFound) {
    struct Case {
        const char* pszName;
        std::string sBytes;
    };
    // Every case is shorter than the 12 bytes of a RIFF header and form type. Each must fail as
    // not found and leave the position at 0.
    const Case aCases[] = {
        {"empty file", ""},
        {"half an identifier", "RI"},
        {"no size", "RIFF"},
        {"size cut short", "RIFF\x10"},
        {"no form type", "RIFF" + Le32(4)},
        {"form type cut short", "RIFF" + Le32(4) + "WA"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // MMIO_ALLOCBUF alone opens for reading too. These handles are not kept in m_hmmio, so
        // each one is closed inside the loop.
        HMMIO hmmio = mmioOpenA(Write("cut.riff", c.sBytes).c_str(), nullptr, MMIO_ALLOCBUF);
        ASSERT_NE(hmmio, nullptr);
        MMCKINFO ck{};
        EXPECT_EQ(mmioDescend(hmmio, &ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
        EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 0);
        EXPECT_EQ(mmioClose(hmmio), MMSYSERR_NOERROR);
    }
}

TEST_F(MmioTest, ReadAndSeekAcrossBufferBoundaries) {
    // Three buffers plus 123 bytes, read in 1000-byte pieces, make several reads straddle a buffer
    // boundary.
    const std::string sFile = Pattern(3 * MMIO_DEFAULTBUFFER + 123);
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    std::string sRead;
    char ach[1000];
    for (long cch; (cch = mmioRead(hmmio, ach, sizeof ach)) > 0;) {
        sRead.append(ach, static_cast<std::size_t>(cch));
    }
    EXPECT_EQ(sRead, sFile);

    EXPECT_EQ(mmioSeek(hmmio, -10, SEEK_END), static_cast<long>(sFile.size()) - 10);
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 10);
    EXPECT_EQ(mmioSeek(hmmio, MMIO_DEFAULTBUFFER - 2, SEEK_SET), MMIO_DEFAULTBUFFER - 2);
    EXPECT_EQ(mmioSeek(hmmio, 1, SEEK_CUR), MMIO_DEFAULTBUFFER - 1);
    ASSERT_EQ(mmioRead(hmmio, ach, 4), 4);
    // The 4 bytes start one before the first buffer boundary, so the read spans two buffer fills.
    EXPECT_EQ(std::string(ach, 4), sFile.substr(MMIO_DEFAULTBUFFER - 1, 4));

    EXPECT_EQ(mmioSeek(hmmio, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(hmmio, 5, 42), -1);
    // After the 4-byte read from MMIO_DEFAULTBUFFER - 1, the position is MMIO_DEFAULTBUFFER + 3. A
    // negative offset and the unknown origin 42 both fail and move nothing.
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), MMIO_DEFAULTBUFFER + 3) << "failed seeks move nothing";
    // Seeking past the end is allowed, and reads there return 0.
    EXPECT_EQ(mmioSeek(hmmio, 1L << 40, SEEK_SET), 1L << 40);
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 0);
    const long lFarthest = std::numeric_limits<long>::max();
    EXPECT_EQ(mmioSeek(hmmio, lFarthest, SEEK_SET), lFarthest);
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), 0);
    // One more byte would overflow long, so this seek fails with -1.
    EXPECT_EQ(mmioSeek(hmmio, 1, SEEK_CUR), -1) << "beyond the largest offset";
    // A negative count is an error, while a zero count is accepted even with a null buffer.
    EXPECT_EQ(mmioRead(hmmio, ach, -1), -1);
    EXPECT_EQ(mmioRead(hmmio, nullptr, 0), 0);
}

TEST_F(MmioTest, CallerReadsTheWholeFileThroughTheBufferInPlace) {
    const std::string sFile = Pattern(2 * MMIO_DEFAULTBUFFER + 77);
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    ASSERT_EQ(mmioSeek(hmmio, 5, SEEK_SET), 5);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(hmmio, &info), MMSYSERR_NOERROR);
    // The record describes the handle's own buffer, and its size is the default one.
    EXPECT_EQ(info.cchBuffer, MMIO_DEFAULTBUFFER);
    std::string sRead;
    for (;;) {
        // When the caller has used up the buffer, Advance refills it from the file, and an empty
        // refill means end of file.
        if (info.pchNext == info.pchEndRead) {
            ASSERT_EQ(mmioAdvance(hmmio, &info, MMIO_READ), MMSYSERR_NOERROR);
            EXPECT_EQ(info.pchNext, info.pchBuffer);
            EXPECT_LE(info.pchEndRead - info.pchBuffer, info.cchBuffer);
            if (info.pchNext == info.pchEndRead) {
                break;
            }
        }
        sRead += *info.pchNext++;
    }
    EXPECT_EQ(sRead, sFile.substr(5));
    // SetInfo hands the caller's position back to the handle, so the next seek reports the end of
    // the file.
    ASSERT_EQ(mmioSetInfo(hmmio, &info), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), static_cast<long>(sFile.size()));
}

TEST_F(MmioTest, AdvanceKeepsBytesTheCallerHasNotConsumed) {
    const std::string sFile = Pattern(MMIO_DEFAULTBUFFER + 100);
    HMMIO hmmio = OpenBytes(sFile);
    ASSERT_NE(hmmio, nullptr);
    char ach[10];
    ASSERT_EQ(mmioRead(hmmio, ach, sizeof ach), 10);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(hmmio, &info), MMSYSERR_NOERROR);
    // The caller consumes 3 bytes directly. Advance keeps unconsumed bytes, so the refilled buffer
    // starts at 10 + 3 = 13.
    info.pchNext += 3;
    ASSERT_EQ(mmioAdvance(hmmio, &info, MMIO_READ), MMSYSERR_NOERROR);
    EXPECT_EQ(info.lBufOffset, 13);
    EXPECT_EQ(*info.pchNext, sFile[13]);
    ASSERT_EQ(mmioSetInfo(hmmio, &info), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 13);
}

TEST_F(MmioTest, RecordsThatDoNotDescribeTheBufferAreRefused) {
    HMMIO hmmio = OpenBytes(Pattern(100));
    ASSERT_NE(hmmio, nullptr);
    char ach[10];
    ASSERT_EQ(mmioRead(hmmio, ach, sizeof ach), 10);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(hmmio, &info), MMSYSERR_NOERROR);

    char achElsewhere[16];
    // The next four records each disagree with the handle's buffer in one field. pchNext lies past
    // the read end or before the start, or pchEndRead lies past what the 100-byte file filled, or
    // the buffer is another array.
    MMIOINFO badNextPastEnd = info;
    badNextPastEnd.pchNext = info.pchEndRead + 1;
    MMIOINFO badNextBeforeStart = info;
    badNextBeforeStart.pchNext = info.pchBuffer - 1;
    MMIOINFO badEnd = info;
    badEnd.pchEndRead = info.pchBuffer + info.cchBuffer;
    MMIOINFO badBuffer = info;
    badBuffer.pchBuffer = badBuffer.pchNext = badBuffer.pchEndRead = achElsewhere;
    for (const MMIOINFO* pBad : {&badNextPastEnd, &badNextBeforeStart, &badEnd, &badBuffer}) {
        // Each case uses a fresh copy, so a refused call cannot leave changes that affect the next
        // one.
        MMIOINFO bad = *pBad;
        EXPECT_EQ(mmioSetInfo(hmmio, &bad), MMSYSERR_INVALPARAM);
        EXPECT_EQ(mmioAdvance(hmmio, &bad, MMIO_READ), MMSYSERR_INVALPARAM);
    }
    // 0x1000 is not a flag Advance accepts.
    EXPECT_EQ(mmioAdvance(hmmio, &info, 0x1000), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 10) << "refused records change nothing";
}

TEST_F(MmioTest, NullHandlesAndRecordsAreRefused) {
    MMCKINFO ck{};
    MMIOINFO info{};
    char ach[4];
    // With a null handle, the MMRESULT calls return MMSYSERR_INVALHANDLE, while read and seek
    // return -1.
    EXPECT_EQ(mmioClose(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioRead(nullptr, ach, 4), -1);
    EXPECT_EQ(mmioSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(mmioDescend(nullptr, &ck, nullptr, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAscend(nullptr, &ck), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioGetInfo(nullptr, &info), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAdvance(nullptr, &info, MMIO_READ), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioSetInfo(nullptr, &info), MMSYSERR_INVALHANDLE);

    HMMIO hmmio = OpenBytes(Pattern(16));
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(mmioDescend(hmmio, nullptr, nullptr, 0), MMSYSERR_INVALPARAM);
    // 0x8000 is not a descent flag.
    EXPECT_EQ(mmioDescend(hmmio, &ck, nullptr, 0x8000), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioAscend(hmmio, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioGetInfo(hmmio, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioAdvance(hmmio, nullptr, MMIO_READ), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioSetInfo(hmmio, nullptr), MMSYSERR_INVALPARAM);
}

TEST_F(MmioTest, OpenFailuresSayWhy) {
    const std::string sFile = Write("plain.riff", Pattern(4));
    const std::string sFifo = m_sFolder + "/pipe";
    // A FIFO with no writer, when opened for reading, would normally block; this case expects a
    // prompt CANNOTOPEN.
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    struct Case {
        const char* pszName;
        std::string sPath;
        std::uint32_t dwFlags;
        MMRESULT nExpected;
    };
    // Missing files and paths through a plain file both report FILENOTFOUND, and a folder or a
    // FIFO reports CANNOTOPEN. Flags without MMIO_ALLOCBUF, or with an unknown bit, are invalid.
    const Case aCases[] = {
        {"missing file", m_sFolder + "/missing.wav", MMIO_ALLOCBUF, MMIOERR_FILENOTFOUND},
        {"path through a file", sFile + "/x.wav", MMIO_ALLOCBUF, MMIOERR_FILENOTFOUND},
        {"folder", m_sFolder, MMIO_ALLOCBUF, MMIOERR_CANNOTOPEN},
        {"pipe without a writer (must not block)", sFifo, MMIO_ALLOCBUF, MMIOERR_CANNOTOPEN},
        {"unbuffered", sFile, MMIO_READ, MMSYSERR_INVALPARAM},
        {"unknown flag", sFile, MMIO_ALLOCBUF | 0x2, MMSYSERR_INVALPARAM},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        MMIOINFO info{};
        // The field starts nonzero, so the test can see that a failed open writes it.
        info.wErrorRet = 12345;
        EXPECT_EQ(mmioOpenA(c.sPath.c_str(), &info, c.dwFlags), nullptr);
        EXPECT_EQ(info.wErrorRet, c.nExpected);
    }
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA(nullptr, &info, MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALPARAM);
    HMMIO hmmio = mmioOpenA(sFile.c_str(), &info, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(hmmio, nullptr);
    // A successful open overwrites the INVALPARAM left by the previous call.
    EXPECT_EQ(info.wErrorRet, MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(hmmio), MMSYSERR_NOERROR);
}

// /proc/self/mem is a regular file that opens but fails every read at offset 0 (nothing is mapped
// there): a real read error, which no permission trick could give a root test.
TEST_F(MmioTest, ReadErrorsAreReportedAsSuch) {
    HMMIO hmmio = mmioOpenA("/proc/self/mem", nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!hmmio) {
        GTEST_SKIP() << "/proc/self/mem does not open here";
    }
    char ach[8];
    // A read error gives -1, unlike end of file, which gives 0.
    EXPECT_EQ(mmioRead(hmmio, ach, sizeof ach), -1);
    MMCKINFO ck{};
    EXPECT_EQ(mmioDescend(hmmio, &ck, nullptr, 0), MMIOERR_CANNOTREAD);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(hmmio, &info), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioAdvance(hmmio, &info, MMIO_READ), MMIOERR_CANNOTREAD);
    // After the failed refill, the record shows no bytes left to read.
    EXPECT_EQ(info.pchNext, info.pchEndRead);
    EXPECT_EQ(mmioClose(hmmio), MMSYSERR_NOERROR);
}

}  // namespace
