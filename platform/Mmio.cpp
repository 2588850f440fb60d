#include "platform/Mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A chunk header: identifier and size.
constexpr long kHeaderBytes = 8;
// The form type that opens the data of a "RIFF" or "LIST" chunk.
constexpr long kFormTypeBytes = 4;
// Chunk records hold 32-bit offsets, so no chunk's data may start beyond this.
constexpr long kMaxDataOffset = 0xFFFFFFFFL;

std::uint32_t ReadLe32(const unsigned char* pb) {
    return static_cast<std::uint32_t>(pb[0]) | static_cast<std::uint32_t>(pb[1]) << 8 |
           static_cast<std::uint32_t>(pb[2]) << 16 | static_cast<std::uint32_t>(pb[3]) << 24;
}

MMRESULT OpenErrorCode(int nErrno) {
    switch (nErrno) {
        case ENOENT:
        case ENOTDIR:
            return MMIOERR_FILENOTFOUND;
        case EACCES:
        case EPERM:
            return MMIOERR_ACCESSDENIED;
        case ENOMEM:
            return MMIOERR_OUTOFMEMORY;
        default:
            return MMIOERR_CANNOTOPEN;
    }
}

}  // namespace

// One open file: its descriptor and its I/O buffer. The buffer's state is kept in the very record
// that mmioGetInfo hands out, so that a caller working on the buffer in place and the calls here
// see the same thing. Owns the descriptor and the buffer.
class CMmioFile {
public:
    CMmioFile(int fd, char* pchBuffer) : m_fd(fd) {
        m_info.cchBuffer = MMIO_DEFAULTBUFFER;
        m_info.pchBuffer = m_info.pchNext = m_info.pchEndRead = pchBuffer;
    }
    CMmioFile(const CMmioFile&) = delete;
    CMmioFile& operator=(const CMmioFile&) = delete;
    ~CMmioFile() { delete[] m_info.pchBuffer; }

    int Descriptor() const { return m_fd; }
    const MMIOINFO& Info() const { return m_info; }

    long Position() const { return m_info.lBufOffset + (m_info.pchNext - m_info.pchBuffer); }

    // Moves the position; the buffered bytes are kept when the new position lies among them.
    void SeekTo(long lPos) {
        const long cchValid = m_info.pchEndRead - m_info.pchBuffer;
        if (lPos >= m_info.lBufOffset && lPos - m_info.lBufOffset <= cchValid) {
            m_info.pchNext = m_info.pchBuffer + (lPos - m_info.lBufOffset);
            return;
        }
        m_info.lBufOffset = lPos;
        m_info.pchNext = m_info.pchEndRead = m_info.pchBuffer;
    }

    // Fills the buffer with the file's bytes from lPos on (fewer at the end of the file, none
    // beyond it). An error after some bytes keeps those bytes and reports success; the error
    // comes back on the next fill.
    MMRESULT Fill(long lPos) {
        m_info.lBufOffset = lPos;
        m_info.pchNext = m_info.pchEndRead = m_info.pchBuffer;
        if (lPos > std::numeric_limits<long>::max() - m_info.cchBuffer) {
            return MMSYSERR_NOERROR;  // no file reaches that far
        }
        long cchFilled = 0;
        while (cchFilled < m_info.cchBuffer) {
            const ssize_t cch =
                pread(m_fd, m_info.pchBuffer + cchFilled,
                      static_cast<std::size_t>(m_info.cchBuffer - cchFilled), lPos + cchFilled);
            if (cch < 0 && errno == EINTR) {
                continue;
            }
            if (cch < 0) {
                if (cchFilled == 0) {
                    return MMIOERR_CANNOTREAD;
                }
                break;
            }
            if (cch == 0) {
                break;
            }
            cchFilled += cch;
        }
        m_info.pchEndRead = m_info.pchBuffer + cchFilled;
        return MMSYSERR_NOERROR;
    }

    // Copies up to cch bytes from the current position; *pcchRead receives the count.
    MMRESULT Read(char* pch, long cch, long* pcchRead) {
        long cchDone = 0;
        MMRESULT nResult = MMSYSERR_NOERROR;
        while (cchDone < cch) {
            if (m_info.pchNext == m_info.pchEndRead) {
                nResult = Fill(Position());
                if (nResult != MMSYSERR_NOERROR || m_info.pchNext == m_info.pchEndRead) {
                    break;
                }
            }
            const long cchCopy =
                std::min(cch - cchDone, static_cast<long>(m_info.pchEndRead - m_info.pchNext));
            std::memcpy(pch + cchDone, m_info.pchNext, static_cast<std::size_t>(cchCopy));
            m_info.pchNext += cchCopy;
            cchDone += cchCopy;
        }
        *pcchRead = cchDone;
        return nResult;
    }

    // Reads exactly cch bytes of a chunk header: a short read means the header is not there.
    MMRESULT ReadHeaderBytes(unsigned char* pb, long cch) {
        long cchRead = 0;
        const MMRESULT nResult = Read(reinterpret_cast<char*>(pb), cch, &cchRead);
        if (nResult != MMSYSERR_NOERROR) {
            return nResult;
        }
        return cchRead == cch ? MMSYSERR_NOERROR : MMIOERR_CHUNKNOTFOUND;
    }

    // True when a caller's record still describes this buffer, with pchNext among the valid bytes.
    bool Describes(const MMIOINFO& info) const {
        const auto uNext = reinterpret_cast<std::uintptr_t>(info.pchNext);
        return info.cchBuffer == m_info.cchBuffer && info.pchBuffer == m_info.pchBuffer &&
               info.pchEndRead == m_info.pchEndRead && info.lBufOffset == m_info.lBufOffset &&
               uNext >= reinterpret_cast<std::uintptr_t>(m_info.pchBuffer) &&
               uNext <= reinterpret_cast<std::uintptr_t>(m_info.pchEndRead);
    }

    // Takes over the caller's read position inside the buffer.
    void TakeNext(char* pchNext) { m_info.pchNext = pchNext; }

private:
    int m_fd;
    MMIOINFO m_info{};
};

namespace {

HMMIO OpenForReading(const char* pszFileName, MMRESULT* pnResult) {
    // O_NONBLOCK keeps open() from waiting for a writer when the name is a pipe; regular files,
    // the only kind accepted, ignore it.
    const int fd = open(pszFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *pnResult = OpenErrorCode(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *pnResult = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    char* pchBuffer = new (std::nothrow) char[MMIO_DEFAULTBUFFER];
    HMMIO hmmio = pchBuffer ? new (std::nothrow) CMmioFile(fd, pchBuffer) : nullptr;
    if (!hmmio) {
        delete[] pchBuffer;
        close(fd);
        *pnResult = MMIOERR_OUTOFMEMORY;
        return nullptr;
    }
    *pnResult = MMSYSERR_NOERROR;
    return hmmio;
}

}  // namespace

HMMIO mmioOpenA(const char* pszFileName, MMIOINFO* pmmioinfo, std::uint32_t dwOpenFlags) {
    MMRESULT nResult = MMSYSERR_INVALPARAM;
    HMMIO hmmio = nullptr;
    if (pszFileName && dwOpenFlags == (MMIO_READ | MMIO_ALLOCBUF)) {
        hmmio = OpenForReading(pszFileName, &nResult);
    }
    if (pmmioinfo) {
        pmmioinfo->wErrorRet = nResult;
    }
    return hmmio;
}

MMRESULT mmioClose(HMMIO hmmio) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    const int nClosed = close(hmmio->Descriptor());
    delete hmmio;
    return nClosed == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

long mmioRead(HMMIO hmmio, char* pch, long cch) {
    if (!hmmio || cch < 0 || (!pch && cch > 0)) {
        return -1;
    }
    long cchRead = 0;
    const MMRESULT nResult = hmmio->Read(pch, cch, &cchRead);
    return nResult != MMSYSERR_NOERROR && cchRead == 0 ? -1 : cchRead;
}

long mmioSeek(HMMIO hmmio, long lOffset, int iOrigin) {
    if (!hmmio) {
        return -1;
    }
    long lBase = 0;
    switch (iOrigin) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            lBase = hmmio->Position();
            break;
        case SEEK_END: {
            struct stat st {};
            if (fstat(hmmio->Descriptor(), &st) != 0) {
                return -1;
            }
            lBase = static_cast<long>(st.st_size);
            break;
        }
        default:
            return -1;
    }
    long lPos = 0;
    if (__builtin_add_overflow(lBase, lOffset, &lPos) || lPos < 0) {
        return -1;
    }
    hmmio->SeekTo(lPos);
    return lPos;
}

MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pmmcki, const MMCKINFO* pmmckiParent,
                     unsigned int fuDescend) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!pmmcki || (fuDescend & ~MMIO_FINDCHUNK) != 0) {
        return MMSYSERR_INVALPARAM;
    }
    // Every header looked at must end by lEnd: the end of the parent's data, and never so far
    // that the chunk's data offset would not fit its record.
    long lEnd = kMaxDataOffset;
    if (pmmckiParent) {
        lEnd = std::min(lEnd, static_cast<long>(pmmckiParent->dwDataOffset) +
                                  static_cast<long>(pmmckiParent->cksize));
    }
    const long lStart = hmmio->Position();
    long lPos = lStart;
    MMCKINFO ck{};
    MMRESULT nResult = MMSYSERR_NOERROR;
    for (;;) {
        if (lPos > lEnd - kHeaderBytes) {
            nResult = MMIOERR_CHUNKNOTFOUND;
            break;
        }
        unsigned char abHeader[kHeaderBytes];
        hmmio->SeekTo(lPos);
        nResult = hmmio->ReadHeaderBytes(abHeader, kHeaderBytes);
        if (nResult != MMSYSERR_NOERROR) {
            break;
        }
        ck.ckid = ReadLe32(abHeader);
        ck.cksize = ReadLe32(abHeader + 4);
        if (!(fuDescend & MMIO_FINDCHUNK) || ck.ckid == pmmcki->ckid) {
            break;
        }
        // Skip the data and, after an odd size, the pad byte that keeps chunks word-aligned.
        lPos += kHeaderBytes + static_cast<long>(ck.cksize) + static_cast<long>(ck.cksize & 1);
    }
    if (nResult == MMSYSERR_NOERROR) {
        ck.dwDataOffset = static_cast<std::uint32_t>(lPos + kHeaderBytes);
        if (ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST) {
            unsigned char abFormType[kFormTypeBytes];
            nResult = hmmio->ReadHeaderBytes(abFormType, kFormTypeBytes);
            ck.fccType = ReadLe32(abFormType);
        }
    }
    if (nResult != MMSYSERR_NOERROR) {
        hmmio->SeekTo(lStart);
        return nResult;
    }
    *pmmcki = ck;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAscend(HMMIO hmmio, const MMCKINFO* pmmcki) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!pmmcki) {
        return MMSYSERR_INVALPARAM;
    }
    hmmio->SeekTo(static_cast<long>(pmmcki->dwDataOffset) + static_cast<long>(pmmcki->cksize) +
                  static_cast<long>(pmmcki->cksize & 1));
    return MMSYSERR_NOERROR;
}

MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pmmioinfo) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!pmmioinfo) {
        return MMSYSERR_INVALPARAM;
    }
    *pmmioinfo = hmmio->Info();
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO hmmio, MMIOINFO* pmmioinfo, unsigned int fuAdvance) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!pmmioinfo || fuAdvance != MMIO_READ || !hmmio->Describes(*pmmioinfo)) {
        return MMSYSERR_INVALPARAM;
    }
    const MMRESULT nResult =
        hmmio->Fill(pmmioinfo->lBufOffset + (pmmioinfo->pchNext - pmmioinfo->pchBuffer));
    *pmmioinfo = hmmio->Info();
    return nResult;
}

MMRESULT mmioSetInfo(HMMIO hmmio, const MMIOINFO* pmmioinfo) {
    if (!hmmio) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!pmmioinfo || !hmmio->Describes(*pmmioinfo)) {
        return MMSYSERR_INVALPARAM;
    }
    hmmio->TakeNext(pmmioinfo->pchNext);
    return MMSYSERR_NOERROR;
}
