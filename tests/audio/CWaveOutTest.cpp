// The player and its buffers against SDL's disk driver, driven as the demonstration engine
// drives them.

#include "audio/CWaveOut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "audio/CWaveBuffer.h"
#include "platform/Sleep.h"
#include "tests/support/CDiskAudio.h"
#include "tests/support/PcmRamp.h"

namespace {

constexpr int kEngineBuffers = 3;
constexpr int kEngineBufferSize = 4096;
// A device pace so slow that nothing queued completes while a test looks at it.
constexpr unsigned int kBusyDeviceDelay = 1500;

bool IsAllZero(const CWaveBuffer& buffer, int nSize) {
    for (int i = 0; i < nSize; ++i) {
        if (buffer.GetData()[i] != 0) {
            return false;
        }
    }
    return true;
}

// Queues one block the way the engine does: wait until the buffer is free, fill, prepare, write.
void QueueBlock(CWaveOut& player, int nIndex, const std::string& sBytes) {
    CWaveBuffer* pBuffer = player.Buffer(nIndex);
    ASSERT_NE(pBuffer, nullptr);
    while (!player.Release(pBuffer)) {
        Sleep(1);
    }
    std::memcpy(pBuffer->GetData(), sBytes.data(), sBytes.size());
    pBuffer->SetLength(static_cast<DWORD>(sBytes.size()));
    ASSERT_TRUE(player.Prepare(pBuffer));
    ASSERT_TRUE(player.Write(pBuffer));
}

TEST(CWaveBufferTest, HoldsZeroFilledDataWithAFreshHeader) {
    CWaveBuffer buffer(480);
    ASSERT_NE(buffer.GetData(), nullptr);
    EXPECT_TRUE(IsAllZero(buffer, 480));
    const WAVEHDR* pHeader = buffer.GetHeader();
    EXPECT_EQ(pHeader->dwBufferLength, 480u);
    EXPECT_EQ(pHeader->dwBytesRecorded, 0u);
    EXPECT_EQ(pHeader->dwUser, 0u);
    EXPECT_EQ(pHeader->dwFlags, 0u);
    EXPECT_EQ(pHeader->dwLoops, 0u);
    EXPECT_EQ(pHeader->lpNext, nullptr);
    EXPECT_FALSE(buffer.IsDone());
    buffer.SetLength(100);
    EXPECT_EQ(pHeader->dwBufferLength, 100u);
}

TEST(CWaveOutTest, ConfigureGivesTheCountOfZeroFilledBuffers) {
    CWaveOut player;
    EXPECT_EQ(player.GetBufferCount(), 10);
    EXPECT_EQ(player.Buffer(0), nullptr);
    player.SetBufferCount(kEngineBuffers);
    EXPECT_TRUE(player.Configure(CWaveFormat(), kEngineBufferSize));
    for (int i = 0; i < kEngineBuffers; ++i) {
        ASSERT_NE(player.Buffer(i), nullptr);
        EXPECT_EQ(player.Buffer(i)->GetHeader()->dwBufferLength,
                  static_cast<DWORD>(kEngineBufferSize));
        EXPECT_TRUE(IsAllZero(*player.Buffer(i), kEngineBufferSize));
    }
    EXPECT_EQ(player.Buffer(kEngineBuffers), nullptr);
    EXPECT_EQ(player.Buffer(-1), nullptr);
    // A new count waits for the next Configure; until then the buffers are the old ones.
    player.SetBufferCount(5);
    EXPECT_EQ(player.Buffer(4), nullptr);
    player.Configure(CWaveFormat(), 960);
    ASSERT_NE(player.Buffer(4), nullptr);
    EXPECT_EQ(player.Buffer(4)->GetHeader()->dwBufferLength, 960u);
}

TEST(CWaveOutTest, TheEnginesCallingOrderPlaysEveryBlockInOrder) {
    CDiskAudio audio;
    CWaveFormat format;
    CWaveOut player;
    player.SetBufferCount(kEngineBuffers);
    player.Configure(format, kEngineBufferSize);
    ASSERT_TRUE(player.Open(format));
    player.ResetEvent();
    // Eight blocks through three buffers: every buffer is reused after the device is done.
    std::string sQueued;
    for (int nBlock = 0; nBlock < 8; ++nBlock) {
        const std::string sBlock =
            PcmRamp(nBlock == 7 ? 452 : 1024, static_cast<int>(sQueued.size() / 2) + 1);
        QueueBlock(player, nBlock % kEngineBuffers, sBlock);
        sQueued += sBlock;
    }
    for (int i = 0; i < kEngineBuffers; ++i) {
        while (!player.Buffer(i)->IsDone()) {
            Sleep(1);
        }
    }
    EXPECT_TRUE(player.Reset());
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(audio.PlayedSound().substr(0, sQueued.size()), sQueued);
}

TEST(CWaveOutTest, OpenTwiceKeepsTheDeviceOpenOnce) {
    CDiskAudio audio;
    CWaveFormat format;
    CWaveOut player;
    ASSERT_TRUE(player.Open(format));
    EXPECT_FALSE(player.Open(format));
    EXPECT_TRUE(player.IsOpen());
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    // Closed once is closed: the device can be opened again.
    EXPECT_TRUE(player.Open(CWaveFormat(2, 11025, 16)));
    player.Close();
}

TEST(CWaveOutTest, AQueuedBufferIsNotReleasedUntilReset) {
    CDiskAudio audio(kBusyDeviceDelay);
    CWaveFormat format;
    CWaveOut player;
    player.SetBufferCount(kEngineBuffers);
    player.Configure(format, kEngineBufferSize);
    ASSERT_TRUE(player.Open(format));
    QueueBlock(player, 0, PcmRamp(2048, 0));
    QueueBlock(player, 1, PcmRamp(2048, 2048));
    CWaveBuffer* pQueued = player.Buffer(1);
    EXPECT_FALSE(player.Release(pQueued));
    EXPECT_TRUE(pQueued->IsPrepared());
    EXPECT_FALSE(pQueued->IsDone());
    // A buffer never prepared is free.
    EXPECT_TRUE(player.Release(player.Buffer(2)));

    EXPECT_TRUE(player.Reset());
    EXPECT_TRUE(pQueued->IsDone());
    EXPECT_TRUE(player.Release(pQueued));
    EXPECT_FALSE(pQueued->IsPrepared());
    player.Close();
}

TEST(CWaveOutTest, CloseOfANeverOpenedPlayerOnlyReleasesTheBuffers) {
    CWaveOut player;
    player.SetBufferCount(kEngineBuffers);
    player.Configure(CWaveFormat(), kEngineBufferSize);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_NE(player.Buffer(2), nullptr);
    // Without a device nothing can be queued, and the engine's loop does not hang on it.
    EXPECT_FALSE(player.Prepare(player.Buffer(0)));
    EXPECT_FALSE(player.Write(player.Buffer(0)));
    EXPECT_TRUE(player.Release(player.Buffer(0)));
    EXPECT_FALSE(player.Reset());
}

TEST(CWaveOutTest, DestroyedWhilePlayingTheDeviceGivesTheBuffersBackFirst) {
    CDiskAudio audio;
    CWaveFormat format;
    {
        CWaveOut player;
        player.SetBufferCount(kEngineBuffers);
        player.Configure(format, kEngineBufferSize);
        ASSERT_TRUE(player.Open(format));
        for (int i = 0; i < kEngineBuffers; ++i) {
            QueueBlock(player, i, PcmRamp(2048, 2048 * i + 1));
        }
    }
    // The device is closed: nothing more is played. A device left running would go on reading
    // the freed buffers (AddressSanitizer stops the test there) and then play silence.
    const std::string sPlayed = audio.Played();
    Sleep(50);
    EXPECT_EQ(audio.Played().size(), sPlayed.size());
    const std::string sSound = audio.PlayedSound();
    EXPECT_EQ(sSound, PcmRamp(2048 * kEngineBuffers, 1).substr(0, sSound.size()));
    CWaveOut next;
    EXPECT_TRUE(next.Open(format));
}

TEST(CWaveOutTest, WithoutASoundServerOpenFails) {
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/norvik-no-server", 1);
    CWaveOut player;
    EXPECT_FALSE(player.Open(CWaveFormat()));
    EXPECT_FALSE(player.IsOpen());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
}

}  // namespace
