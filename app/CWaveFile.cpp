#include "app/CWaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/LocalAlloc.h"

namespace {

constexpr FOURCC kFormWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kChunkFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kChunkData = mmioFOURCC('d', 'a', 't', 'a');
// The form type "WAVE" at the start of the RIFF chunk's data.
constexpr long kFormTypeBytes = 4;
// The count of extra format bytes that follows the PCM fields of a non-PCM format.
constexpr unsigned int kExtraCountBytes = 2;

}  // namespace

BOOL CWaveFile::Fail(MMRESULT nResult) {
    Close();
    m_nResult = nResult;
    return FALSE;
}

BOOL CWaveFile::Open(const char* pszPath) {
    Close();
    m_nResult = MMSYSERR_NOERROR;
    m_hmmio = mmioOpenA(pszPath, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!m_hmmio) {
        return Fail(MMIOERR_CANNOTOPEN);
    }
    MMRESULT nResult = mmioDescend(m_hmmio, &m_ckRiff, nullptr, 0);
    if (nResult != MMSYSERR_NOERROR) {
        return Fail(nResult);
    }
    if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != kFormWave) {
        return Fail(MMIOERR_INVALIDFILE);
    }
    m_ckFmt.ckid = kChunkFmt;
    nResult = mmioDescend(m_hmmio, &m_ckFmt, &m_ckRiff, MMIO_FINDCHUNK);
    if (nResult == MMSYSERR_NOERROR) {
        nResult = ReadFormat();
    }
    if (nResult == MMSYSERR_NOERROR) {
        nResult = mmioAscend(m_hmmio, &m_ckFmt);
    }
    if (nResult != MMSYSERR_NOERROR) {
        return Fail(nResult);
    }
    // The reader opens even when the data cannot be found: StartDataRead leaves nothing to read
    // and says why in the last result code.
    StartDataRead();
    return TRUE;
}

// Reads the format chunk into a fresh format block. Every byte comes from inside the chunk: a
// chunk too small for the format it declares is a short read, whatever follows it in the file.
MMRESULT CWaveFile::ReadFormat() {
    std::uint32_t cbLeft = m_ckFmt.cksize;
    unsigned char abPcmFields[CWaveFormat::kPcmFieldBytes];
    if (cbLeft < sizeof abPcmFields ||
        mmioRead(m_hmmio, reinterpret_cast<char*>(abPcmFields), sizeof abPcmFields) !=
            static_cast<long>(sizeof abPcmFields)) {
        return MMIOERR_CANNOTREAD;
    }
    cbLeft -= sizeof abPcmFields;
    std::uint16_t cbExtra = 0;
    const unsigned int wFormatTag = abPcmFields[0] | abPcmFields[1] << 8;
    if (wFormatTag != CWaveFormat::kFormatPcm) {
        unsigned char abCount[kExtraCountBytes];
        if (cbLeft < sizeof abCount ||
            mmioRead(m_hmmio, reinterpret_cast<char*>(abCount), sizeof abCount) !=
                static_cast<long>(sizeof abCount)) {
            return MMIOERR_CANNOTREAD;
        }
        cbLeft -= sizeof abCount;
        cbExtra = static_cast<std::uint16_t>(abCount[0] | abCount[1] << 8);
        if (cbExtra > cbLeft) {
            return MMIOERR_CANNOTREAD;
        }
    }
    void* pvBlock = LocalAlloc(LMEM_FIXED, sizeof(CWaveFormat) + cbExtra);
    if (!pvBlock) {
        return MMIOERR_OUTOFMEMORY;
    }
    m_pwfx = new (pvBlock) CWaveFormat(abPcmFields, cbExtra);
    if (cbExtra != 0 &&
        mmioRead(m_hmmio, static_cast<char*>(pvBlock) + sizeof(CWaveFormat), cbExtra) != cbExtra) {
        return MMIOERR_CANNOTREAD;
    }
    return MMSYSERR_NOERROR;
}

BOOL CWaveFile::StartDataRead() {
    // Whatever fails below, nothing of the old data may be read any more.
    m_ckData.cksize = 0;
    m_cbDataSize = 0;
    if (mmioSeek(m_hmmio, static_cast<long>(m_ckRiff.dwDataOffset) + kFormTypeBytes, SEEK_SET) ==
        -1) {
        m_nResult = MMIOERR_CANNOTSEEK;
        return FALSE;
    }
    m_ckData.ckid = kChunkData;
    const MMRESULT nResult = mmioDescend(m_hmmio, &m_ckData, &m_ckRiff, MMIO_FINDCHUNK);
    m_nResult = nResult;
    m_cbDataSize = nResult == MMSYSERR_NOERROR ? m_ckData.cksize : 0;
    return nResult == MMSYSERR_NOERROR;
}

unsigned int CWaveFile::Read(void* pvBuffer, unsigned int cbLength) {
    MMIOINFO info;
    MMRESULT nResult = mmioGetInfo(m_hmmio, &info);
    if (nResult != MMSYSERR_NOERROR) {
        m_nResult = nResult;
        return 0;
    }
    auto* pbOut = static_cast<unsigned char*>(pvBuffer);
    const std::uint32_t cbWanted = std::min<std::uint32_t>(cbLength, m_ckData.cksize);
    std::uint32_t cbCopied = 0;
    bool bFileEnded = false;
    while (cbCopied < cbWanted) {
        if (info.pchNext == info.pchEndRead) {
            nResult = mmioAdvance(m_hmmio, &info, MMIO_READ);
            if (nResult == MMSYSERR_NOERROR && info.pchNext == info.pchEndRead) {
                bFileEnded = true;
                nResult = MMIOERR_CANNOTREAD;
            }
            if (nResult != MMSYSERR_NOERROR) {
                break;
            }
        }
        const std::uint32_t cbChunk = std::min<std::uint32_t>(
            cbWanted - cbCopied, static_cast<std::uint32_t>(info.pchEndRead - info.pchNext));
        std::memcpy(pbOut + cbCopied, info.pchNext, cbChunk);
        info.pchNext += cbChunk;
        cbCopied += cbChunk;
    }
    const MMRESULT nSetResult = mmioSetInfo(m_hmmio, &info);
    if (nSetResult != MMSYSERR_NOERROR) {
        m_nResult = nSetResult;
        return 0;
    }
    // A file that ends inside the data chunk has nothing more to give; the bytes copied before
    // a failure are real data and go to the caller.
    m_ckData.cksize = bFileEnded ? 0 : m_ckData.cksize - cbCopied;
    if (nResult != MMSYSERR_NOERROR) {
        m_nResult = nResult;
    }
    return cbCopied;
}

void CWaveFile::Close() {
    if (m_hmmio) {
        mmioClose(m_hmmio);
        m_hmmio = nullptr;
    }
    LocalFree(m_pwfx);
    m_pwfx = nullptr;
    m_ckRiff = MMCKINFO{};
    m_ckFmt = MMCKINFO{};
    m_ckData = MMCKINFO{};
    m_cbDataSize = 0;
}
