#include "app/CWaveFormat.h"

namespace {

std::uint16_t ReadLe16(const unsigned char* pb) {
    return static_cast<std::uint16_t>(pb[0] | pb[1] << 8);
}

std::uint32_t ReadLe32(const unsigned char* pb) {
    return static_cast<std::uint32_t>(ReadLe16(pb)) | static_cast<std::uint32_t>(ReadLe16(pb + 2))
                                                          << 16;
}

}  // namespace

CWaveFormat::CWaveFormat(const unsigned char (&abPcmFields)[kPcmFieldBytes], std::uint16_t cbExtra)
    : wFormatTag(ReadLe16(abPcmFields)),
      nChannels(ReadLe16(abPcmFields + 2)),
      nSamplesPerSec(ReadLe32(abPcmFields + 4)),
      nAvgBytesPerSec(ReadLe32(abPcmFields + 8)),
      nBlockAlign(ReadLe16(abPcmFields + 12)),
      wBitsPerSample(ReadLe16(abPcmFields + 14)),
      cbSize(cbExtra) {}

CWaveFormat& CWaveFormat::operator=(const CWaveFormat& other) {
    wFormatTag = other.wFormatTag;
    nChannels = other.nChannels;
    nSamplesPerSec = other.nSamplesPerSec;
    nAvgBytesPerSec = other.nAvgBytesPerSec;
    nBlockAlign = other.nBlockAlign;
    wBitsPerSample = other.wBitsPerSample;
    cbSize = 0;
    return *this;
}

void CWaveFormat::Set(std::uint16_t nChannelsIn, std::uint32_t nSamplesPerSecIn,
                      std::uint16_t wBitsPerSampleIn) {
    const std::uint32_t cbSampleFrame =
        static_cast<std::uint32_t>(nChannelsIn) * static_cast<std::uint32_t>(wBitsPerSampleIn / 8);
    wFormatTag = kFormatPcm;
    nChannels = nChannelsIn;
    nSamplesPerSec = nSamplesPerSecIn;
    nAvgBytesPerSec = cbSampleFrame * nSamplesPerSecIn;
    nBlockAlign = static_cast<std::uint16_t>(cbSampleFrame);
    wBitsPerSample = wBitsPerSampleIn;
    cbSize = 0;
}
