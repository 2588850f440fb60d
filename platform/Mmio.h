// Buffered multimedia file I/O for RIFF files, read-only: open a file with an I/O buffer, descend
// into and ascend out of chunks, read and seek, and let a caller work on the I/O buffer in place
// (get information, advance, set information).
//
// A RIFF file is a sequence of chunks: a four-character identifier, a 32-bit little-endian size
// and that many data bytes, followed by a pad byte when the size is odd. "RIFF" and "LIST" chunks
// begin their data with a four-character form type. File offsets are those of RIFF, 32 bits.
//
// Nothing here trusts a size read from the file: a chunk may claim more bytes than the file holds
// (reads simply end at the end of the file) and a search inside a parent chunk never looks at a
// header that does not lie wholly inside the parent.
//
// Result codes (MMRESULT) of the calls themselves:
//   MMSYSERR_NOERROR        success
//   MMSYSERR_INVALHANDLE    null handle
//   MMSYSERR_INVALPARAM     null record, unknown flag, an I/O-information record that does not
//                           describe this file's buffer
//   MMIOERR_FILENOTFOUND    open: no such file or folder on the path
//   MMIOERR_OUTOFMEMORY     open: no memory for the handle or its I/O buffer
//   MMIOERR_CANNOTOPEN      open: any other failure, and anything but a regular file (folder,
//                           pipe, device)
//   MMIOERR_CANNOTCLOSE     close: the file did not close cleanly (the handle is freed anyway)
//   MMIOERR_CANNOTREAD      the operating system reported a read error
//   MMIOERR_CHUNKNOTFOUND   descend: no (complete) chunk header before the end of the parent or
//                           of the file
//   MMIOERR_ACCESSDENIED    open: no permission to read the file
// MMIOERR_CANNOTSEEK and MMIOERR_INVALIDFILE are not returned here; file readers use them for a
// failed mmioSeek and for a file of the wrong form.
#pragma once

#include <cstdint>

#include "platform/MmResult.h"

typedef std::uint32_t FOURCC;

class CMmioFile;
typedef CMmioFile* HMMIO;

// The four characters as they lie in the file, read as one little-endian 32-bit value.
constexpr FOURCC mmioFOURCC(char ch0, char ch1, char ch2, char ch3) {
    return static_cast<FOURCC>(static_cast<unsigned char>(ch0)) |
           static_cast<FOURCC>(static_cast<unsigned char>(ch1)) << 8 |
           static_cast<FOURCC>(static_cast<unsigned char>(ch2)) << 16 |
           static_cast<FOURCC>(static_cast<unsigned char>(ch3)) << 24;
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = 260;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
constexpr MMRESULT MMIOERR_ACCESSDENIED = 268;
constexpr MMRESULT MMIOERR_INVALIDFILE = 272;

// Open flags: read (the only mode) with an I/O buffer allocated by the handle. Both are required.
constexpr std::uint32_t MMIO_READ = 0x00000000;
constexpr std::uint32_t MMIO_ALLOCBUF = 0x00010000;
// Descend flag: search for the chunk whose identifier the caller put into ckid.
constexpr unsigned int MMIO_FINDCHUNK = 0x0010;
// Size of the I/O buffer that MMIO_ALLOCBUF allocates.
constexpr long MMIO_DEFAULTBUFFER = 8192;

// One chunk, as filled by mmioDescend.
struct MMCKINFO {
    FOURCC ckid;                 // identifier
    std::uint32_t cksize;        // size of the data as the file states it (pad byte not counted)
    FOURCC fccType;              // form type of a "RIFF" or "LIST" chunk, else 0
    std::uint32_t dwDataOffset;  // file offset of the data (of the form type for "RIFF"/"LIST")
    std::uint32_t dwFlags;       // always 0 for a chunk being read
};

// The state of a file's I/O buffer. mmioGetInfo hands it to a caller, who reads bytes from
// pchNext up to pchEndRead, moves pchNext on, calls mmioAdvance when the buffer runs empty and
// gives the record back with mmioSetInfo. Between mmioGetInfo and mmioSetInfo the caller must
// not use the handle with any other call.
struct MMIOINFO {
    long cchBuffer;      // size of the I/O buffer
    char* pchBuffer;     // start of the I/O buffer
    char* pchNext;       // next byte to read
    char* pchEndRead;    // one past the last valid byte in the buffer
    long lBufOffset;     // file offset of pchBuffer[0]
    MMRESULT wErrorRet;  // mmioOpenA: why the open failed (0 after success)
};

// Opens a file for reading with MMIO_READ | MMIO_ALLOCBUF (other flags: MMSYSERR_INVALPARAM).
// Returns null on failure; pmmioinfo, when given, receives the result code in wErrorRet (its
// other fields are not used). Never blocks on a pipe.
HMMIO mmioOpenA(const char* pszFileName, MMIOINFO* pmmioinfo, std::uint32_t dwOpenFlags);

// Closes the file and frees the handle and its buffer. A null handle: MMSYSERR_INVALHANDLE.
MMRESULT mmioClose(HMMIO hmmio);

// Reads up to cch bytes at the current position. Returns the count read (0 at the end of the
// file), or -1 when nothing could be read because of an error or an invalid argument. A read
// error after some bytes returns those bytes; the error shows again on the next call.
long mmioRead(HMMIO hmmio, char* pch, long cch);

// Moves the current position (origin SEEK_SET, SEEK_CUR or SEEK_END) and returns it, or -1 for
// an invalid handle or origin or a position before the start of the file. A position beyond the
// end of the file is allowed; reading there yields nothing.
long mmioSeek(HMMIO hmmio, long lOffset, int iOrigin);

// Reads the chunk header at the current position (flags 0), or with MMIO_FINDCHUNK skips chunks
// (and their pad bytes) from there until one has the identifier in pmmcki->ckid. With a parent,
// only headers that lie wholly inside the parent's data count. On success pmmcki is filled and
// the file is positioned at the chunk's data, past the form type of a "RIFF" or "LIST" chunk. On
// failure pmmcki and the position are left as they were.
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pmmcki, const MMCKINFO* pmmckiParent,
                     unsigned int fuDescend);

// Positions the file just past the chunk's data and its pad byte.
MMRESULT mmioAscend(HMMIO hmmio, const MMCKINFO* pmmcki);

// Copies the state of the I/O buffer to the caller.
MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pmmioinfo);

// Refills the I/O buffer from the file, starting at the caller's pchNext (no unread byte is
// lost), and updates the caller's record: pchNext at the buffer's start, pchEndRead after the
// bytes read, which is pchNext when the file has no more. Flag: MMIO_READ.
MMRESULT mmioAdvance(HMMIO hmmio, MMIOINFO* pmmioinfo, unsigned int fuAdvance);

// Takes back the caller's record; only pchNext may have moved, within the valid bytes.
MMRESULT mmioSetInfo(HMMIO hmmio, const MMIOINFO* pmmioinfo);
