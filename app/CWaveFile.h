// Reader of a RIFF WAVE file: opens it, keeps its format and streams the sample data chunk in
// caller-sized pieces, with a rewind to the start of the data for looping. Owns the format block
// (the 18-byte format record followed by the file's extra format bytes) and the open file.
//
// Results: Open and StartDataRead return 1 or 0, Read a byte count; nothing throws. The last
// result code tells why something failed: a code of the failing file I/O call, or one of
//   MMIOERR_OUTOFMEMORY (258)   no memory for the format block
//   MMIOERR_CANNOTOPEN (259)    the file does not open (missing, a folder, no permission)
//   MMIOERR_CANNOTREAD (261)    a read came back short or failed: a format chunk too small for
//                               the format it declares, or a data chunk cut off by the end of
//                               the file
//   MMIOERR_CANNOTSEEK (263)    the rewind could not seek
//   MMIOERR_INVALIDFILE (272)   the file is not RIFF WAVE
#pragma once

#include "app/CWaveFormat.h"
#include "platform/BaseTypes.h"
#include "platform/Mmio.h"

class CWaveFile {
public:
    CWaveFile() = default;
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;
    ~CWaveFile() { Close(); }

    // Opens the file, reads its format and positions the reader at the start of the data. On
    // failure the reader is closed. A file without a data chunk still opens (only its presence
    // and format are checked); every Read then returns 0 and the last result code says why.
    BOOL Open(const char* pszPath);
    // Positions the reader at the start of the sample data again, with the whole data to read.
    BOOL StartDataRead();
    // Copies up to cbLength bytes of sample data into pvBuffer and returns the count: fewer than
    // asked at the end of the data, 0 at the end. A file that ends before its data chunk does
    // yields the bytes that are there, then 0, with MMIOERR_CANNOTREAD as the last result code.
    unsigned int Read(void* pvBuffer, unsigned int cbLength);
    // Frees the format and closes the file; harmless when closed.
    void Close();

    // The file's format while open, else null. GetExtraSize() bytes of extra format follow it.
    const CWaveFormat* GetFormat() const { return m_pwfx; }
    // Bytes of sample data from the start of the data to its end, as the last rewind found them.
    std::uint32_t GetDataSize() const { return m_cbDataSize; }
    // 0 after success, else the code of the last failure.
    MMRESULT GetLastResult() const { return m_nResult; }

private:
    BOOL Fail(MMRESULT nResult);
    MMRESULT ReadFormat();

    CWaveFormat* m_pwfx = nullptr;
    HMMIO m_hmmio = nullptr;
    MMRESULT m_nResult = MMSYSERR_NOERROR;
    MMCKINFO m_ckRiff{};
    MMCKINFO m_ckFmt{};
    // cksize counts the data bytes still to be read.
    MMCKINFO m_ckData{};
    std::uint32_t m_cbDataSize = 0;
};
