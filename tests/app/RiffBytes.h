// Builders of RIFF WAVE file images for the tests, as byte strings: chunks with true or false
// sizes, format chunks, and deterministic sample bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace riff {

inline std::string Le16(std::uint16_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
}

inline std::string Le32(std::uint32_t n) {
    return Le16(static_cast<std::uint16_t>(n & 0xFFFF)) + Le16(static_cast<std::uint16_t>(n >> 16));
}

// A chunk that claims cbClaimed bytes whatever its body holds; no pad byte.
inline std::string ChunkClaiming(const std::string& sId, std::uint32_t cbClaimed,
                                 const std::string& sBody) {
    return sId + Le32(cbClaimed) + sBody;
}

// A well-formed chunk: its true size, and the pad byte after an odd body.
inline std::string Chunk(const std::string& sId, const std::string& sBody) {
    const std::string sPad = sBody.size() % 2 ? std::string(1, '\0') : std::string();
    return ChunkClaiming(sId, static_cast<std::uint32_t>(sBody.size()), sBody) + sPad;
}

// The RIFF chunk of a wave file around the given chunks.
inline std::string Riff(const std::string& sChunks, const std::string& sForm = "WAVE") {
    return Chunk("RIFF", sForm + sChunks);
}

// The 16 bytes of a format with the given fields.
inline std::string FormatFields(std::uint16_t wFormatTag, std::uint16_t nChannels,
                                std::uint32_t nSamplesPerSec, std::uint16_t wBitsPerSample) {
    const std::uint16_t nBlockAlign = static_cast<std::uint16_t>(nChannels * (wBitsPerSample / 8));
    return Le16(wFormatTag) + Le16(nChannels) + Le32(nSamplesPerSec) +
           Le32(nSamplesPerSec * nBlockAlign) + Le16(nBlockAlign) + Le16(wBitsPerSample);
}

// A PCM format chunk of 16 bytes.
inline std::string PcmFormatChunk(std::uint16_t nChannels, std::uint32_t nSamplesPerSec,
                                  std::uint16_t wBitsPerSample) {
    return Chunk("fmt ", FormatFields(1, nChannels, nSamplesPerSec, wBitsPerSample));
}

// Sample bytes that differ from their neighbours and between seeds, so a wrong offset shows.
inline std::string Pattern(std::size_t cb, unsigned int nSeed = 1) {
    std::string s(cb, '\0');
    std::uint32_t x = 2463534242u ^ nSeed;
    for (std::size_t i = 0; i < cb; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// A complete PCM wave file.
inline std::string PcmWave(std::uint16_t nChannels, std::uint32_t nSamplesPerSec,
                           std::uint16_t wBitsPerSample, const std::string& sData) {
    return Riff(PcmFormatChunk(nChannels, nSamplesPerSec, wBitsPerSample) + Chunk("data", sData));
}

}  // namespace riff
