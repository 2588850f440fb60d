// The 18-byte wave format record passed between the wave file reader, the wave player and
// recorder and the demonstration engine. Its layout is that of the first 18 bytes of a wave
// file's format chunk (packed, no padding); a reader may keep the file's extra format bytes
// directly behind it in one block.
#pragma once

#include <cstdint>

#include "platform/WaveAudio.h"

#pragma pack(push, 1)
class CWaveFormat {
public:
    static constexpr std::uint16_t kFormatPcm = 1;
    // The program's default record: mono, 11025 Hz, 16 bits.
    static constexpr std::uint16_t kDefaultChannels = 1;
    static constexpr std::uint32_t kDefaultSamplesPerSec = 11025;
    static constexpr std::uint16_t kDefaultBitsPerSample = 16;
    // Bytes of a format chunk that hold the PCM fields (everything but cbSize).
    static constexpr unsigned int kPcmFieldBytes = 16;

    CWaveFormat() { Set(kDefaultChannels, kDefaultSamplesPerSec, kDefaultBitsPerSample); }
    CWaveFormat(std::uint16_t nChannels, std::uint32_t nSamplesPerSec,
                std::uint16_t wBitsPerSample) {
        Set(nChannels, nSamplesPerSec, wBitsPerSample);
    }
    // The first 16 bytes of a format chunk, little-endian as in the file, taken as they are,
    // with the count of extra format bytes that follow the record.
    CWaveFormat(const unsigned char (&abPcmFields)[kPcmFieldBytes], std::uint16_t cbExtra);
    // Copying keeps the six format fields only: the extra bytes that cbSize counts live behind
    // the source record, not behind the copy.
    CWaveFormat(const CWaveFormat& other) { *this = other; }
    CWaveFormat& operator=(const CWaveFormat& other);

    // PCM with the given channels, rate and bits; block align and byte rate follow from them.
    void Set(std::uint16_t nChannels, std::uint32_t nSamplesPerSec, std::uint16_t wBitsPerSample);

    std::uint16_t GetFormatTag() const { return m_record.wFormatTag; }
    std::uint16_t GetChannels() const { return m_record.nChannels; }
    std::uint32_t GetSamplesPerSec() const { return m_record.nSamplesPerSec; }
    std::uint32_t GetAvgBytesPerSec() const { return m_record.nAvgBytesPerSec; }
    std::uint16_t GetBlockAlign() const { return m_record.nBlockAlign; }
    std::uint16_t GetBitsPerSample() const { return m_record.wBitsPerSample; }
    std::uint16_t GetExtraSize() const { return m_record.cbSize; }
    // The record as the wave audio calls take it.
    const WAVEFORMATEX& GetRecord() const { return m_record; }

private:
    WAVEFORMATEX m_record;
};
#pragma pack(pop)

static_assert(sizeof(CWaveFormat) == 18, "CWaveFormat must be the 18-byte wave format record");
