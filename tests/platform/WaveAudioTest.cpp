// The wave audio calls against SDL's disk driver: what is played lands in a file in order, what is
// recorded comes from one, and the device's pace is set per test.

#include "platform/WaveAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Handles.h"
#include "tests/support/CDiskAudio.h"
#include "tests/support/PcmRamp.h"

namespace {

constexpr UINT kHeaderSize = sizeof(WAVEHDR);
// Far longer than any device buffer takes at the fast pace, short enough to fail quickly.
constexpr DWORD kCompletionWait = 5000;
// A pace so slow that nothing queued completes while a test looks at it.
constexpr unsigned int kBusyDeviceDelay = 1500;

// The block align is the bytes per frame, and the byte rate follows from it: 2 channels of 16 bits
// give an align of 4, and at 44100 Hz a rate of 176400. Even odd requests such as 24 bits (align
// 3) come out self-consistent, so a refusal can only come from the depth, channels, rate or tag.
WAVEFORMATEX Format(std::uint16_t nChannels, std::uint32_t nRate, std::uint16_t nBits) {
    const auto nAlign = static_cast<std::uint16_t>(nChannels * nBits / 8);
    return {WAVE_FORMAT_PCM, nChannels, nRate, nRate * nAlign, nAlign, nBits, 0};
}

// A caller's buffer: its bytes and its header.
struct SBuffer {
    // The header points into this object's own vector and is handed to the device by address. Each
    // SBuffer must therefore stay in place while it is prepared or queued, which is why the
    // recording test holds its buffers through unique_ptr.
    explicit SBuffer(const std::string& sBytes) : data(sBytes.begin(), sBytes.end()) {
        header.lpData = data.data();
        header.dwBufferLength = static_cast<DWORD>(data.size());
    }
    std::vector<char> data;
    WAVEHDR header{};
};

bool IsDone(const SBuffer& buffer) {
    return (buffer.header.dwFlags & WHDR_DONE) != 0;
}
bool IsQueued(const SBuffer& buffer) {
    return (buffer.header.dwFlags & WHDR_INQUEUE) != 0;
}

class WaveAudioTest : public ::testing::Test {
protected:
    ~WaveAudioTest() override { CloseHandle(m_hEvent); }

    // With CALLBACK_EVENT, the open calls take the event handle in their integer callback
    // argument.
    std::uintptr_t Event() const { return reinterpret_cast<std::uintptr_t>(m_hEvent); }
    // Waits for the completions of nBuffers buffers, one event at a time.
    void WaitForCompletions(const std::vector<SBuffer*>& buffers) {
        // The event is auto-reset, so one signal may stand for several completions. A buffer whose
        // done flag is already set is therefore skipped without waiting, and the wait repeats only
        // while the flag is still clear.
        for (SBuffer* pBuffer : buffers) {
            while (!IsDone(*pBuffer)) {
                ASSERT_EQ(WaitForSingleObject(m_hEvent, kCompletionWait), WAIT_OBJECT_0);
            }
        }
    }

    // Auto-reset and initially unsignalled; each test gets a fresh one.
    HANDLE m_hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

TEST_F(WaveAudioTest, QueuedBuffersPlayInOrderBackToBackAndCompleteWithTheEvent) {
    CDiskAudio audio;
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // The ramps join end to end: 2048 samples from 1, 2048 from 2049 and 1000 from 4097 make 5096
    // samples from 1. Starting at 1 rather than 0 keeps the first bytes from being stripped as the
    // leading silence PlayedSound removes.
    SBuffer first(PcmRamp(2048, 1)), second(PcmRamp(2048, 2049)), third(PcmRamp(1000, 4097));
    for (SBuffer* pBuffer : {&first, &second, &third}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    WaitForCompletions({&first, &second, &third});
    for (SBuffer* pBuffer : {&first, &second, &third}) {
        // A completed buffer keeps its prepared flag until it is unprepared, which leaves only
        // WHDR_DONE.
        EXPECT_EQ(pBuffer->header.dwFlags, WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
        EXPECT_EQ(pBuffer->header.dwFlags, WHDR_DONE);
    }
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);

    // The buffers back to back; after the last, only the silence of a dry queue.
    const std::string sExpected = PcmRamp(5096, 1);
    // PlayedSound drops the silence played before the first buffer arrived, so the comparison
    // starts at the first ramp byte.
    const std::string sPlayed = audio.PlayedSound();
    ASSERT_GE(sPlayed.size(), sExpected.size());
    EXPECT_EQ(sPlayed.substr(0, sExpected.size()), sExpected);
    // Anything after the three buffers must be zero bytes, meaning nothing was repeated or padded
    // with other data.
    EXPECT_EQ(sPlayed.find_first_not_of('\0', sExpected.size()), std::string::npos);
}

TEST_F(WaveAudioTest, EachFormatPlaysItsBytesUnchanged) {
    struct SCase {
        std::uint16_t nChannels;
        std::uint32_t nRate;
        std::uint16_t nBits;
    };
    for (const SCase& c : {SCase{1, 11025, 16}, SCase{2, 11025, 16}, SCase{2, 44100, 16},
                           SCase{2, 48000, 16}, SCase{1, 22050, 8}, SCase{2, 8000, 8}}) {
        SCOPED_TRACE(std::to_string(c.nChannels) + " channels " + std::to_string(c.nRate) + " Hz " +
                     std::to_string(c.nBits) + " bits");
        CDiskAudio audio;
        const WAVEFORMATEX format = Format(c.nChannels, c.nRate, c.nBits);
        HWAVEOUT hwo = nullptr;
        ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
                  MMSYSERR_NOERROR);
        // 4800 samples per channel; the bytes are compared raw, so their meaning in 8-bit formats
        // does not matter.
        SBuffer buffer(PcmRamp(4800 * c.nChannels, 1));
        ASSERT_EQ(waveOutPrepareHeader(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        WaitForCompletions({&buffer});
        ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutUnprepareHeader(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        const std::string sExpected(buffer.data.begin(), buffer.data.end());
        // 8-bit PCM is unsigned and rests at 0x80. The leading silence of those formats must be
        // stripped as that byte, not as zero.
        const char cSilence = c.nBits == 8 ? '\x80' : '\0';
        // Only the prefix is compared, because the device goes on playing silence after the buffer
        // until it is closed.
        EXPECT_EQ(audio.PlayedSound(cSilence).substr(0, sExpected.size()), sExpected);
    }
}

TEST_F(WaveAudioTest, AQueuedBufferStaysUntilResetReturnsEveryBufferAsDone) {
    // At 1500 ms per device buffer, nothing queued below completes while the checks run.
    CDiskAudio audio(kBusyDeviceDelay);
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    SBuffer first(PcmRamp(4096, 0)), second(PcmRamp(4096, 4096));
    SBuffer unprepared(PcmRamp(16, 0));
    // A header that was never prepared is refused before it is queued.
    EXPECT_EQ(waveOutWrite(hwo, &unprepared.header, kHeaderSize), WAVERR_UNPREPARED);
    for (SBuffer* pBuffer : {&first, &second}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // While a buffer is queued, writing it again, unpreparing it and closing the device are all
    // refused, and the buffer keeps WHDR_INQUEUE without WHDR_DONE.
    EXPECT_EQ(waveOutWrite(hwo, &second.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &second.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_TRUE(IsQueued(second));
    EXPECT_FALSE(IsDone(second));
    EXPECT_EQ(waveOutClose(hwo), WAVERR_STILLPLAYING);

    // Reset must hand the buffers back without waiting for the busy device. Taking less than one
    // device-buffer delay shows it did not wait for playback.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kBusyDeviceDelay));
    for (SBuffer* pBuffer : {&first, &second}) {
        // Reset returns every queued buffer as done, still prepared, so each can then be
        // unprepared.
        EXPECT_EQ(pBuffer->header.dwFlags, WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // A zero timeout: the completions made by the reset must already have signalled the event.
    EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveAudioTest, PlaybackGoesOnAfterAReset) {
    CDiskAudio audio;
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    SBuffer buffer(PcmRamp(1024, 7));
    ASSERT_EQ(waveOutPrepareHeader(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    // A reset with nothing queued must leave the device usable, and the already prepared buffer
    // writable afterwards.
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    WaitForCompletions({&buffer});
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutUnprepareHeader(hwo, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(audio.PlayedSound().substr(0, buffer.data.size()),
              std::string(buffer.data.begin(), buffer.data.end()));
}

TEST_F(WaveAudioTest, AddedBuffersFillInOrderWithTheirByteCounts) {
    CDiskAudio audio;
    // 48000 samples, far more than the 36 × 240 read below, so every recorded byte comes from the
    // ramp and none from the silence after it.
    audio.SetRecording(PcmRamp(48000, 0));
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<SBuffer>> buffers;
    for (int i = 0; i < 12; ++i) {
        buffers.push_back(std::make_unique<SBuffer>(std::string(480, '\x55')));
        ASSERT_EQ(waveInPrepareHeader(hwi, &buffers.back()->header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &buffers.back()->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    // Three rounds through the ring, each buffer given back as soon as it is read.
    std::string sRecorded;
    for (int nBlock = 0; nBlock < 36; ++nBlock) {
        SBuffer& buffer = *buffers[nBlock % 12];
        WaitForCompletions({&buffer});
        // Each 480-byte buffer holds 240 samples and must come back completely full.
        ASSERT_EQ(buffer.header.dwBytesRecorded, 480u);
        sRecorded.append(buffer.data.data(), buffer.header.dwBytesRecorded);
        // Adding a buffer again clears its byte count and its done flag, as the next two checks
        // show.
        ASSERT_EQ(waveInAddBuffer(hwi, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        EXPECT_EQ(buffer.header.dwBytesRecorded, 0u);
        EXPECT_FALSE(IsDone(buffer));
    }
    // All 12 buffers are queued again at this point, and reset returns each of them as done.
    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    for (auto& pBuffer : buffers) {
        EXPECT_TRUE(IsDone(*pBuffer));
        EXPECT_EQ(waveInUnprepareHeader(hwi, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    EXPECT_EQ(sRecorded, PcmRamp(36 * 240, 0));
}

TEST_F(WaveAudioTest, StopReturnsThePartlyFilledBufferAndResetTheEmptyOnes) {
    // One device buffer (512 samples) fills the first 360-sample buffer and 152 samples of the
    // second; the next one is a long time coming.
    CDiskAudio audio(kBusyDeviceDelay);
    // The ramp starts at 100, so the first buffer gets samples 100 to 459 and the second begins at
    // 460.
    audio.SetRecording(PcmRamp(4096, 100));
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    SBuffer first(std::string(720, '\0')), second(std::string(720, '\0')),
        third(std::string(720, '\0'));
    for (SBuffer* pBuffer : {&first, &second, &third}) {
        ASSERT_EQ(waveInPrepareHeader(hwi, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // A queued input buffer cannot be unprepared, even before recording starts.
    EXPECT_EQ(waveInUnprepareHeader(hwi, &first.header, kHeaderSize), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    WaitForCompletions({&first});
    // Stop hands back the partly filled second buffer with its count: 152 samples are 304 bytes.
    // The untouched third buffer stays queued.
    ASSERT_EQ(waveInStop(hwi), MMSYSERR_NOERROR);
    EXPECT_EQ(first.header.dwBytesRecorded, 720u);
    EXPECT_TRUE(IsDone(second));
    EXPECT_EQ(second.header.dwBytesRecorded, 304u);
    EXPECT_EQ(std::string(second.data.data(), 304), PcmRamp(152, 460));
    EXPECT_TRUE(IsQueued(third));
    // Close is refused while the third buffer is still queued; only the reset below returns it, as
    // done with 0 bytes.
    EXPECT_EQ(waveInClose(hwi), WAVERR_STILLPLAYING);

    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    EXPECT_TRUE(IsDone(third));
    EXPECT_EQ(third.header.dwBytesRecorded, 0u);
    for (SBuffer* pBuffer : {&first, &second, &third}) {
        EXPECT_EQ(waveInUnprepareHeader(hwi, &pBuffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
}

TEST_F(WaveAudioTest, BadArgumentsAreRefusedWithoutOpeningAnything) {
    CDiskAudio audio;
    const WAVEFORMATEX good = Format(1, 11025, 16);
    struct SCase {
        const char* pszWhat;
        WAVEFORMATEX format;
        UINT uDevice;
        DWORD fdwOpen;
        MMRESULT nExpected;
    };
    WAVEFORMATEX notPcm = good;
    // Any tag other than WAVE_FORMAT_PCM is refused.
    notPcm.wFormatTag = 3;
    WAVEFORMATEX badAlign = good;
    // Mono 16-bit needs an align of 2, so 4 contradicts the other fields.
    badAlign.nBlockAlign = 4;
    const SCase cases[] = {
        {"24 bits", Format(1, 11025, 24), WAVE_MAPPER, CALLBACK_EVENT, WAVERR_BADFORMAT},
        {"3 channels", Format(3, 11025, 16), WAVE_MAPPER, CALLBACK_EVENT, WAVERR_BADFORMAT},
        {"2000 Hz", Format(1, 2000, 16), WAVE_MAPPER, CALLBACK_EVENT, WAVERR_BADFORMAT},
        {"not PCM", notPcm, WAVE_MAPPER, CALLBACK_EVENT, WAVERR_BADFORMAT},
        {"block align", badAlign, WAVE_MAPPER, CALLBACK_EVENT, WAVERR_BADFORMAT},
        {"device 3", good, 3, CALLBACK_EVENT, MMSYSERR_BADDEVICEID},
        {"window callback", good, WAVE_MAPPER, 0x00010000, MMSYSERR_INVALFLAG},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Preset to a non-null value, so the check below shows that a failed open writes null
        // rather than leaving the handle as it was.
        HWAVEOUT hwo = reinterpret_cast<HWAVEOUT>(1);
        EXPECT_EQ(waveOutOpen(&hwo, c.uDevice, &c.format, Event(), 0, c.fdwOpen), c.nExpected);
        EXPECT_EQ(hwo, nullptr);
        HWAVEIN hwi = reinterpret_cast<HWAVEIN>(1);
        EXPECT_EQ(waveInOpen(&hwi, c.uDevice, &c.format, Event(), 0, c.fdwOpen), c.nExpected);
        EXPECT_EQ(hwi, nullptr);
    }
    // A null handle pointer is refused, also when the format pointer is null.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, nullptr, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_INVALPARAM);
    HWAVEOUT hwo = nullptr;
    // CALLBACK_EVENT with a zero event is refused.
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &good, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALPARAM);

    SBuffer buffer(PcmRamp(8, 0));
    // Calls on a null handle are refused before looking at the header.
    EXPECT_EQ(waveOutPrepareHeader(nullptr, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(nullptr, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(nullptr, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(nullptr), MMSYSERR_INVALHANDLE);

    // CALLBACK_NULL opens without an event, giving a real handle for the size and null-header
    // checks.
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPrepareHeader(hwo, &buffer.header, kHeaderSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(hwo, nullptr, kHeaderSize), MMSYSERR_INVALPARAM);
    EXPECT_EQ(buffer.header.dwFlags, 0u);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveAudioTest, WithoutASoundServerOpenFailsAndSaysWhy) {
    // Without a CDiskAudio, SDL is sent to pulseaudio at a socket path that does not exist, so no
    // audio device can be opened.
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/norvik-no-server", 1);
    const WAVEFORMATEX format = Format(1, 11025, 16);
    HWAVEOUT hwo = reinterpret_cast<HWAVEOUT>(1);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(hwo, nullptr);
    // The failure must come with a non-empty reason.
    EXPECT_STRNE(WaveAudioLastFailure(), "");
    HWAVEIN hwi = reinterpret_cast<HWAVEIN>(1);
    EXPECT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &format, Event(), 0, CALLBACK_EVENT),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(hwi, nullptr);
    // The checks above are all non-fatal, so these resets of the environment are always reached.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
}

}  // namespace
