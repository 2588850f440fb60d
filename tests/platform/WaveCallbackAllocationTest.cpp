// The device callbacks of wave output and input allocate nothing, whether they play, complete
// buffers and signal the event, fill buffers or run dry. They are driven here directly, on the
// test's thread, so the thread's allocation counter sees everything they do. The devices are open
// (on SDL's disk driver) but never started, so SDL's own thread does not call them meanwhile.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/CWaveInDevice.h"
#include "platform/CWaveOutDevice.h"
#include "platform/Events.h"
#include "platform/Handles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CDiskAudio.h"

namespace {

constexpr int kBuffers = 3;
constexpr DWORD kBufferBytes = 4096;
// What SDL asks for at once at 11025 Hz, 16-bit mono (512 samples).
constexpr int kCallbackBytes = 1024;
// Enough callbacks to play or fill every buffer and then run dry for a while.
constexpr int kCallbacks = 3 * kBuffers * kBufferBytes / kCallbackBytes;

class COutputCallback : public CWaveOutDevice {
public:
    using CWaveOutDevice::Transfer;
};

class CInputCallback : public CWaveInDevice {
public:
    using CWaveInDevice::Transfer;
};

class WaveCallbackAllocationTest : public ::testing::Test {
protected:
    WaveCallbackAllocationTest()
        : m_data(kBuffers, std::vector<char>(kBufferBytes, 1)), m_headers(kBuffers) {
        for (int i = 0; i < kBuffers; ++i) {
            m_headers[i].lpData = m_data[i].data();
            m_headers[i].dwBufferLength = kBufferBytes;
        }
    }
    ~WaveCallbackAllocationTest() override { CloseHandle(m_hEvent); }

    void OpenAndQueue(CWaveDevice& device, bool bCapture) {
        const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
        ASSERT_EQ(device.Open(bCapture, WAVE_MAPPER, &format,
                              reinterpret_cast<std::uintptr_t>(m_hEvent), CALLBACK_EVENT),
                  MMSYSERR_NOERROR);
        for (WAVEHDR& header : m_headers) {
            ASSERT_EQ(device.Prepare(&header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(device.Queue(&header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }

    void ExpectAllDoneAndSignalled() {
        for (const WAVEHDR& header : m_headers) {
            EXPECT_EQ(header.dwFlags, WHDR_DONE | WHDR_PREPARED);
        }
        EXPECT_EQ(WaitForSingleObject(m_hEvent, 0), WAIT_OBJECT_0);
    }

    CDiskAudio m_audio;
    HANDLE m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::vector<char>> m_data;
    std::vector<WAVEHDR> m_headers;
};

TEST_F(WaveCallbackAllocationTest, PlayingCompletingAndRunningDryAllocateNothing) {
    COutputCallback device;
    OpenAndQueue(device, false);
    std::vector<std::uint8_t> stream(kCallbackBytes);
    const uint64_t nBefore = ThreadAllocationCount();
    for (int i = 0; i < kCallbacks; ++i) {
        device.Transfer(stream.data(), kCallbackBytes);
    }
    EXPECT_EQ(ThreadAllocationCount() - nBefore, 0u);
    ExpectAllDoneAndSignalled();
    EXPECT_EQ(device.Close(), MMSYSERR_NOERROR);
}

TEST_F(WaveCallbackAllocationTest, FillingCompletingAndDroppingAllocateNothing) {
    CInputCallback device;
    OpenAndQueue(device, true);
    std::vector<std::uint8_t> stream(kCallbackBytes, 7);
    const uint64_t nBefore = ThreadAllocationCount();
    for (int i = 0; i < kCallbacks; ++i) {
        device.Transfer(stream.data(), kCallbackBytes);
    }
    EXPECT_EQ(ThreadAllocationCount() - nBefore, 0u);
    ExpectAllDoneAndSignalled();
    for (const WAVEHDR& header : m_headers) {
        EXPECT_EQ(header.dwBytesRecorded, kBufferBytes);
    }
    EXPECT_EQ(device.Close(), MMSYSERR_NOERROR);
}

}  // namespace
