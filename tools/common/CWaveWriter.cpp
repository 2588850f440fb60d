/*
 * Builds a 44-byte little-endian PCM header and writes it with a zero data size on Create, then
 * streams samples behind it. Commit rewrites the header with the real size, syncs the file and
 * renames it into place. Every failure goes through Fail, which records the system's reason and
 * calls Abandon. Abandon closes and unlinks the temporary file, so a failed writer holds nothing
 * open.
 */
#include "tools/common/CWaveWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHeaderBytes = 44;
// The RIFF size field counts everything after itself: 36 header bytes and the data.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
constexpr int kBitsPerSample = 16;

// Writes the low 16 bits of n low byte first, as RIFF requires.
void Put16(uint8_t* pb, uint32_t n) {
    pb[0] = static_cast<uint8_t>(n);
    pb[1] = static_cast<uint8_t>(n >> 8);
}

// Writes the low half first, so 0x12345678 becomes the bytes 78 56 34 12.
void Put32(uint8_t* pb, uint32_t n) {
    Put16(pb, n & 0xFFFF);
    Put16(pb + 2, n >> 16);
}

// The canonical 44-byte header of a PCM file with nDataBytes of samples.
void BuildHeader(uint8_t* pb, int nRate, int nChannels, uint32_t nDataBytes) {
    // Bytes per frame: 1 channel × 16 / 8 = 2, or 2 channels × 16 / 8 = 4. The byte rate for
    // stereo at 11025 Hz is then 44100.
    const uint32_t nBlockAlign = static_cast<uint32_t>(nChannels) * kBitsPerSample / 8;
    std::memcpy(pb, "RIFF", 4);
    Put32(pb + 4, 36 + nDataBytes);
    std::memcpy(pb + 8, "WAVEfmt ", 8);
    Put32(pb + 16, 16);
    Put16(pb + 20, 1);
    Put16(pb + 22, static_cast<uint32_t>(nChannels));
    Put32(pb + 24, static_cast<uint32_t>(nRate));
    Put32(pb + 28, static_cast<uint32_t>(nRate) * nBlockAlign);
    Put16(pb + 32, nBlockAlign);
    Put16(pb + 34, kBitsPerSample);
    std::memcpy(pb + 36, "data", 4);
    Put32(pb + 40, nDataBytes);
}

// "out.wav" gives ".", "/out.wav" gives "/" and "a/b/out.wav" gives "a/b".
std::string FolderOf(const std::string& sPath) {
    const size_t nSlash = sPath.rfind('/');
    if (nSlash == std::string::npos) {
        return ".";
    }
    return nSlash == 0 ? "/" : sPath.substr(0, nSlash);
}

std::string NameOf(const std::string& sPath) {
    const size_t nSlash = sPath.rfind('/');
    return nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1);
}

}  // namespace

CWaveWriter::~CWaveWriter() {
    Abandon();
}

// Callers that fail without a system call set errno themselves before calling this, so the message
// always ends with a reason.
bool CWaveWriter::Fail(const std::string& sWhat, std::string* psError) {
    *psError = sWhat + ": " + std::strerror(errno);
    Abandon();
    return false;
}

bool CWaveWriter::Create(const std::string& sPath, int nRate, int nChannels, std::string* psError) {
    // Abandon runs first, so reusing a writer drops any earlier unfinished file.
    Abandon();
    m_sPath = sPath;
    m_nRate = nRate;
    m_nChannels = nChannels;
    m_nDataBytes = 0;
    // The temporary file is hidden and lies in the destination's folder, so the final rename stays
    // within one file system. For example, "a/out.wav" becomes "a/.out.wav.XXXXXX", and mkstemp
    // replaces the Xs.
    std::string sTemplate = FolderOf(sPath) + "/." + NameOf(sPath) + ".XXXXXX";
    const int fd = mkstemp(sTemplate.data());
    if (fd < 0) {
        return Fail("cannot create " + sPath + " (no new file in " + FolderOf(sPath) + ")",
                    psError);
    }
    m_sTempPath = sTemplate;
    // mkstemp makes the file private; give it the mode a new file normally gets.
    const mode_t nMask = umask(0);
    umask(nMask);
    fchmod(fd, 0666 & ~nMask);
    m_pFile = fdopen(fd, "wb");
    if (m_pFile == nullptr) {
        // The descriptor is not owned by any FILE yet, so it must be closed here; Fail then
        // unlinks the file by its path.
        close(fd);
        return Fail("cannot write " + m_sPath, psError);
    }
    uint8_t abHeader[kHeaderBytes];
    BuildHeader(abHeader, nRate, nChannels, 0);
    if (std::fwrite(abHeader, 1, kHeaderBytes, m_pFile) != kHeaderBytes) {
        return Fail("cannot write " + m_sPath, psError);
    }
    return true;
}

bool CWaveWriter::Write(const int16_t* pnSamples, size_t nSamples, std::string* psError) {
    if (m_pFile == nullptr) {
        errno = EBADF;
        return Fail("nothing is being written to " + m_sPath, psError);
    }
    // A call that would pass the RIFF limit is refused before any byte is written. Like every
    // failure, it abandons the whole file.
    if (m_nDataBytes + 2 * nSamples > kMaxDataBytes) {
        errno = EFBIG;
        return Fail(m_sPath + " would exceed the 4 GiB a WAV file can hold", psError);
    }
    uint8_t abChunk[4096];
    size_t nDone = 0;
    while (nDone < nSamples) {
        // Each 4096-byte chunk holds at most 2048 samples, each put low byte first whatever the
        // host's byte order.
        const size_t nCount = std::min(nSamples - nDone, sizeof(abChunk) / 2);
        for (size_t i = 0; i < nCount; ++i) {
            Put16(abChunk + 2 * i, static_cast<uint16_t>(pnSamples[nDone + i]));
        }
        if (std::fwrite(abChunk, 2, nCount, m_pFile) != nCount) {
            return Fail("cannot write " + m_sPath, psError);
        }
        nDone += nCount;
    }
    // The count grows only after every chunk is written, and Commit's header size comes from it.
    m_nDataBytes += 2 * nSamples;
    return true;
}

bool CWaveWriter::Commit(std::string* psError) {
    if (m_pFile == nullptr) {
        errno = EBADF;
        return Fail("nothing to commit for " + m_sPath, psError);
    }
    uint8_t abHeader[kHeaderBytes];
    // The cast loses nothing, because Write keeps the count at or below kMaxDataBytes.
    BuildHeader(abHeader, m_nRate, m_nChannels, static_cast<uint32_t>(m_nDataBytes));
    // The header is rewritten in place, then flushed and synced, so the data is on disk before the
    // name appears.
    if (std::fseek(m_pFile, 0, SEEK_SET) != 0 ||
        std::fwrite(abHeader, 1, kHeaderBytes, m_pFile) != kHeaderBytes ||
        std::fflush(m_pFile) != 0 || fsync(fileno(m_pFile)) != 0) {
        return Fail("cannot write " + m_sPath, psError);
    }
    const int nClosed = std::fclose(m_pFile);
    // The pointer is cleared before the result is checked, because fclose ends the stream either
    // way. A failure then only unlinks the temporary file.
    m_pFile = nullptr;
    if (nClosed != 0) {
        return Fail("cannot write " + m_sPath, psError);
    }
    // rename replaces any existing file at the destination in one step, so a reader sees either
    // the old file or the complete new one.
    if (std::rename(m_sTempPath.c_str(), m_sPath.c_str()) != 0) {
        return Fail("cannot put the file in place as " + m_sPath, psError);
    }
    // Emptying the path keeps a later Abandon, including the destructor's, from unlinking the name
    // now in place.
    m_sTempPath.clear();
    return true;
}

void CWaveWriter::Abandon() {
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_sTempPath.empty()) {
        unlink(m_sTempPath.c_str());
        m_sTempPath.clear();
    }
}
