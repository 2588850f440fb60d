/*
 * Builds and copies the 18-byte format record in three ways: from a file's little-endian
 * format-chunk bytes, from channels, rate and bits as PCM, or from another record with the
 * extra-byte count cleared.
 */
#include "app/CWaveFormat.h"

namespace {

// Takes the low byte first, as the file stores it: bytes 0x44, 0xAC give 0xAC44, which is 44100.
std::uint16_t ReadLe16(const unsigned char* pb) {
    return static_cast<std::uint16_t>(pb[0] | pb[1] << 8);
}

// The half at the lower address becomes the low 16 bits.
std::uint32_t ReadLe32(const unsigned char* pb) {
    return static_cast<std::uint32_t>(ReadLe16(pb)) | static_cast<std::uint32_t>(ReadLe16(pb + 2))
                                                          << 16;
}

}  // namespace

// The offsets follow the chunk layout: tag 0, channels 2, rate 4, byte rate 8, block align 12 and
// bits 14; cbExtra becomes cbSize.
CWaveFormat::CWaveFormat(const unsigned char (&abPcmFields)[kPcmFieldBytes], std::uint16_t cbExtra)
    : m_record{ReadLe16(abPcmFields),
               ReadLe16(abPcmFields + 2),
               ReadLe32(abPcmFields + 4),
               ReadLe32(abPcmFields + 8),
               ReadLe16(abPcmFields + 12),
               ReadLe16(abPcmFields + 14),
               cbExtra} {}

CWaveFormat& CWaveFormat::operator=(const CWaveFormat& other) {
    m_record = other.m_record;
    m_record.cbSize = 0;
    return *this;
}

void CWaveFormat::Set(std::uint16_t nChannelsIn, std::uint32_t nSamplesPerSecIn,
                      std::uint16_t wBitsPerSampleIn) {
    // Integer division gives whole bytes per sample: with the default mono 16 bits the frame is 1
    // × 2 = 2 bytes, so at 11025 Hz the byte rate is 22050.
    const std::uint32_t cbSampleFrame =
        static_cast<std::uint32_t>(nChannelsIn) * static_cast<std::uint32_t>(wBitsPerSampleIn / 8);
    // cbSize is 0 because a record built here has no extra bytes behind it.
    m_record = {kFormatPcm,
                nChannelsIn,
                nSamplesPerSecIn,
                cbSampleFrame * nSamplesPerSecIn,
                static_cast<std::uint16_t>(cbSampleFrame),
                wBitsPerSampleIn,
                0};
}
