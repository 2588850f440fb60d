// Writes a 16-bit PCM RIFF WAVE file without ever leaving a half-written one under its name: the
// samples go to a temporary file beside the destination, and only Commit completes the header,
// flushes it to the disk and renames it into place. An uncommitted file is removed when the
// writer goes. Owns the temporary file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CWaveWriter {
public:
    CWaveWriter() = default;
    CWaveWriter(const CWaveWriter&) = delete;
    CWaveWriter& operator=(const CWaveWriter&) = delete;
    ~CWaveWriter();

    // Starts a file for nChannels interleaved channels at nRate Hz that will become sPath. On
    // failure returns false and says why in *psError.
    bool Create(const std::string& sPath, int nRate, int nChannels, std::string* psError);
    // Appends nSamples samples (over all channels, interleaved).
    bool Write(const int16_t* pnSamples, size_t nSamples, std::string* psError);
    // Completes the header and renames the file into place.
    bool Commit(std::string* psError);
    // Removes the temporary file; the destination is left as it was.
    void Abandon();

    // The temporary file while one is open, else empty: what to remove if the process is stopped.
    const std::string& TempPath() const { return m_sTempPath; }
    // Sample bytes written so far.
    uint64_t DataBytes() const { return m_nDataBytes; }

private:
    bool Fail(const std::string& sWhat, std::string* psError);

    std::FILE* m_pFile = nullptr;
    std::string m_sPath;
    std::string m_sTempPath;
    uint64_t m_nDataBytes = 0;
    int m_nRate = 0;
    int m_nChannels = 0;
};
