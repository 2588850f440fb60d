// The recorder against SDL's disk driver, driven as the real-time capture worker drives it.

#include "audio/CWaveIn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/CDiskAudio.h"
#include "tests/support/PcmRamp.h"

namespace {

constexpr int kEngineBuffers = 12;
constexpr int kEngineBufferSize = 480;
constexpr DWORD kEngineWait = 1000;
// A device pace so slow that nothing more is recorded while a test looks at the buffers.
constexpr unsigned int kBusyDeviceDelay = 1500;

// SetBufferCount comes first because it allocates the buffers at once, at a default size of 1024
// bytes. Configure then resizes all twelve to 480 bytes.
void ConfigureAsTheEngine(CWaveIn& recorder) {
    recorder.SetBufferCount(kEngineBuffers);
    recorder.Configure(CWaveFormat(), kEngineBufferSize);
}

TEST(CWaveInTest, SetCountThenConfigureLeavesExactlyTheConfiguredBuffers) {
    CWaveIn recorder;
    // A new recorder has no buffers until a count is set.
    EXPECT_EQ(recorder.Buffer(0), nullptr);
    recorder.SetBufferCount(kEngineBuffers);
    // The count alone allocates at once, with the default size.
    ASSERT_NE(recorder.Buffer(kEngineBuffers - 1), nullptr);
    EXPECT_EQ(recorder.Buffer(0)->GetHeader()->dwBufferLength, 1024u);
    EXPECT_TRUE(recorder.Configure(CWaveFormat(), kEngineBufferSize));
    for (int i = 0; i < kEngineBuffers; ++i) {
        ASSERT_NE(recorder.Buffer(i), nullptr);
        EXPECT_EQ(recorder.Buffer(i)->GetHeader()->dwBufferLength,
                  static_cast<DWORD>(kEngineBufferSize));
    }
    // The count stays at twelve, and index 12 is one past the last buffer.
    EXPECT_EQ(recorder.Buffer(kEngineBuffers), nullptr);
    EXPECT_EQ(recorder.GetBufferCount(), kEngineBuffers);
}

TEST(CWaveInTest, TheCaptureWorkersOrderRecordsEverySampleInOrder) {
    CDiskAudio audio;
    audio.SetRecording(PcmRamp(40000, 3));
    CWaveIn recorder;
    ConfigureAsTheEngine(recorder);
    ASSERT_TRUE(recorder.Open(CWaveFormat()));
    // Called in the worker's order: every buffer queued, the event reset, then recording started.
    ASSERT_TRUE(recorder.QueueAll());
    recorder.ResetEvent();
    ASSERT_TRUE(recorder.StartRecording());
    std::string sRecorded;
    for (int nBlock = 0; nBlock < 3 * kEngineBuffers; ++nBlock) {
        CWaveBuffer* pBuffer = recorder.Buffer(nBlock % kEngineBuffers);
        // Wait can return on a timeout or on another buffer's completion, so the loop checks this
        // buffer again.
        while (!pBuffer->IsDone()) {
            recorder.Wait(kEngineWait);
        }
        // The buffer is unprepared, copied, prepared again and re-added, so the device gets the
        // buffers back in the order it fills them.
        ASSERT_TRUE(recorder.Unprepare(pBuffer));
        // Every buffer is full: 36 blocks use 17280 bytes of the 80000-byte recording.
        ASSERT_EQ(pBuffer->GetBytesRecorded(), static_cast<DWORD>(kEngineBufferSize));
        sRecorded.append(pBuffer->GetData(), pBuffer->GetBytesRecorded());
        ASSERT_TRUE(recorder.Prepare(pBuffer));
        ASSERT_TRUE(recorder.AddBuffer(pBuffer));
    }
    EXPECT_TRUE(recorder.Reset());
    EXPECT_TRUE(recorder.Close());
    // 36 × 480 bytes is 17280 bytes, which is 8640 16-bit samples of the ramp starting at 3. Any
    // sample lost or out of order would break the match.
    EXPECT_EQ(sRecorded, PcmRamp(3 * kEngineBuffers * kEngineBufferSize / 2, 3));
}

TEST(CWaveInTest, AfterResetEveryBufferReportsDoneWithItsByteCount) {
    CDiskAudio audio(kBusyDeviceDelay);
    audio.SetRecording(PcmRamp(4096, 0));
    CWaveIn recorder;
    ConfigureAsTheEngine(recorder);
    ASSERT_TRUE(recorder.Open(CWaveFormat()));
    ASSERT_TRUE(recorder.QueueAll());
    recorder.ResetEvent();
    ASSERT_TRUE(recorder.StartRecording());
    // The first device buffer (512 samples) fills buffers 0 and 1 and 64 bytes of buffer 2.
    while (!recorder.Buffer(1)->IsDone()) {
        recorder.Wait(kEngineWait);
    }
    // Close refuses while buffers are still queued, and the device stays open.
    EXPECT_FALSE(recorder.Close());
    EXPECT_TRUE(recorder.IsOpen());

    ASSERT_TRUE(recorder.Reset());
    // 512 samples are 1024 bytes: 480 + 480 + 64. Buffers 3 to 11 got nothing but still report
    // done.
    const DWORD anExpected[] = {480, 480, 64, 0};
    for (int i = 0; i < kEngineBuffers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(recorder.Buffer(i)->IsDone());
        EXPECT_EQ(recorder.Buffer(i)->GetBytesRecorded(), anExpected[i < 3 ? i : 3]);
    }
    // After Reset, Close succeeds and unprepares every buffer.
    EXPECT_TRUE(recorder.Close());
    EXPECT_FALSE(recorder.IsOpen());
    for (int i = 0; i < kEngineBuffers; ++i) {
        EXPECT_FALSE(recorder.Buffer(i)->IsPrepared());
    }
}

TEST(CWaveInTest, OpenTwiceFailsAndCloseOfAClosedRecorderSucceeds) {
    CDiskAudio audio;
    CWaveIn recorder;
    // Close on a recorder that was never opened succeeds, and so does a second Close.
    EXPECT_TRUE(recorder.Close());
    ConfigureAsTheEngine(recorder);
    ASSERT_TRUE(recorder.Open(CWaveFormat()));
    EXPECT_FALSE(recorder.Open(CWaveFormat()));
    EXPECT_TRUE(recorder.Close());
    EXPECT_TRUE(recorder.Close());
}

TEST(CWaveInTest, DestroyedWhileRecordingTheDeviceGivesTheBuffersBackFirst) {
    CDiskAudio audio;
    audio.SetRecording(PcmRamp(40000, 0));
    {
        CWaveIn recorder;
        ConfigureAsTheEngine(recorder);
        ASSERT_TRUE(recorder.Open(CWaveFormat()));
        ASSERT_TRUE(recorder.QueueAll());
        ASSERT_TRUE(recorder.StartRecording());
        recorder.Wait(kEngineWait);
    }
    // The new recorder can open only if the destroyed one gave the device back.
    CWaveIn next;
    EXPECT_TRUE(next.Open(CWaveFormat()));
}

TEST(CWaveInTest, WithoutASoundServerOpenFails) {
    // These settings point SDL at PulseAudio with a server socket that does not exist, so Open
    // must fail; the variables are removed afterwards for the other tests.
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/norvik-no-server", 1);
    CWaveIn recorder;
    EXPECT_FALSE(recorder.Open(CWaveFormat()));
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_TRUE(recorder.Close());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
}

}  // namespace
