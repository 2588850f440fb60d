/*
 * Tests CWaveFormat, a record whose bytes are the 16 field bytes of a WAVE format chunk followed
 * by its cbSize. The record can be built by default, from channels, rate and bits as PCM with a
 * derived block align and byte rate, or from raw chunk bytes plus an extra size. Set rewrites an
 * existing record as PCM. Copies keep the six fields but report no extra bytes.
 */
#include "app/CWaveFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/app/RiffBytes.h"

namespace {

void ExpectFields(const CWaveFormat& wfx, std::uint16_t wFormatTag, std::uint16_t nChannels,
                  std::uint32_t nSamplesPerSec, std::uint32_t nAvgBytesPerSec,
                  std::uint16_t nBlockAlign, std::uint16_t wBitsPerSample, std::uint16_t cbSize) {
    EXPECT_EQ(wfx.GetFormatTag(), wFormatTag);
    EXPECT_EQ(wfx.GetChannels(), nChannels);
    EXPECT_EQ(wfx.GetSamplesPerSec(), nSamplesPerSec);
    EXPECT_EQ(wfx.GetAvgBytesPerSec(), nAvgBytesPerSec);
    EXPECT_EQ(wfx.GetBlockAlign(), nBlockAlign);
    EXPECT_EQ(wfx.GetBitsPerSample(), wBitsPerSample);
    EXPECT_EQ(wfx.GetExtraSize(), cbSize);
}

// A record as a file would hold it: tag 0x11, stereo, 22050 Hz, odd byte rate and alignment,
// 4 bits, 2 extra bytes.
CWaveFormat FileRecord() {
    const std::string sFields = riff::Le16(0x11) + riff::Le16(2) + riff::Le32(22050) +
                                riff::Le32(11100) + riff::Le16(1024) + riff::Le16(4);
    unsigned char ab[CWaveFormat::kPcmFieldBytes];
    std::memcpy(ab, sFields.data(), sizeof ab);
    // The second argument becomes the extra size, which is 2 here.
    return CWaveFormat(ab, 2);
}

TEST(CWaveFormat, DefaultIsMono11025Hz16Bits) {
    ExpectFields(CWaveFormat(), 1, 1, 11025, 22050, 2, 16, 0);
}

TEST(CWaveFormat, BlockAlignAndByteRateFollowFromChannelsRateAndBits) {
    struct Case {
        std::uint16_t nChannels;
        std::uint32_t nSamplesPerSec;
        std::uint16_t wBitsPerSample;
        std::uint16_t nBlockAlign;
        std::uint32_t nAvgBytesPerSec;
    };
    // The block align uses whole bytes per sample: 12 bits gives 12 / 8 = 1 byte, and 4 bits gives
    // 0, so the byte rate becomes 0 as well.
    const Case aCases[] = {
        {2, 44100, 16, 4, 176400}, {1, 8000, 8, 1, 8000}, {2, 48000, 24, 6, 288000},
        {1, 11025, 12, 1, 11025},  // whole bytes per sample, rounded down
        {1, 11025, 4, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(::testing::Message() << c.nChannels << " ch, " << c.nSamplesPerSec << " Hz, "
                                          << c.wBitsPerSample << " bits");
        ExpectFields(CWaveFormat(c.nChannels, c.nSamplesPerSec, c.wBitsPerSample), 1, c.nChannels,
                     c.nSamplesPerSec, c.nAvgBytesPerSec, c.nBlockAlign, c.wBitsPerSample, 0);
    }
}

TEST(CWaveFormat, LayoutIsTheFormatChunkLayout) {
    const CWaveFormat wfx = FileRecord();
    ExpectFields(wfx, 0x11, 2, 22050, 11100, 1024, 4, 2);
    // The record's bytes are the chunk's bytes, cbSize behind them (on this little-endian host).
    unsigned char ab[sizeof(CWaveFormat)];
    std::memcpy(ab, &wfx, sizeof ab);
    // The expected image is 18 bytes long, so the test also requires sizeof(CWaveFormat) to be
    // exactly 18 with no padding.
    const std::string sExpected = riff::Le16(0x11) + riff::Le16(2) + riff::Le32(22050) +
                                  riff::Le32(11100) + riff::Le16(1024) + riff::Le16(4) +
                                  riff::Le16(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ab), sizeof ab), sExpected);
}

TEST(CWaveFormat, SetMakesAnExistingRecordPcm) {
    CWaveFormat wfx = FileRecord();
    // Set resets the tag to 1 and the extra size to 0, and derives the block align 4 and the byte
    // rate 44100.
    wfx.Set(2, 11025, 16);
    ExpectFields(wfx, 1, 2, 11025, 44100, 4, 16, 0);
}

TEST(CWaveFormat, CopiesKeepTheSixFieldsButNoExtraBytes) {
    const CWaveFormat source = FileRecord();
    CWaveFormat assigned;
    // Both assignment and copy construction report an extra size of 0, even though the source
    // record has 2.
    assigned = source;
    ExpectFields(assigned, 0x11, 2, 22050, 11100, 1024, 4, 0);
    const CWaveFormat copied(source);
    ExpectFields(copied, 0x11, 2, 22050, 11100, 1024, 4, 0);
}

}  // namespace
