#include "tools/nkplay/CFilePlayer.h"

#include <cstring>

#include "platform/Sleep.h"

namespace {

constexpr unsigned int kSampleBytes = 2;
// How often a buffer still playing is looked at again, as the file worker polls.
constexpr DWORD kPollMilliseconds = 1;
// The device returns a buffer once it has handed the last of it to the sound server, which plays
// it out over the next device period (some 20 ms) and its own latency; closing at once could cut
// that off the end of the recording on a server with a long latency.
constexpr DWORD kServerTailMilliseconds = 250;

}  // namespace

bool CFilePlayer::Open(std::uint32_t nRate, std::string* psError) {
    const CWaveFormat format(1, nRate, 16);
    m_waveOut.SetBufferCount(kBufferCount);
    m_waveOut.Configure(format, kBufferBytes);
    for (int i = 0; i < kBufferCount; ++i) {
        if (m_waveOut.Buffer(i) == nullptr) {
            *psError = "out of memory for the player's buffers";
            return false;
        }
    }
    if (!m_waveOut.Open(format)) {
        *psError = std::string("no sound device could be opened (") + WaveAudioLastFailure() +
                   "); is a sound server (PipeWire or PulseAudio) running?";
        return false;
    }
    m_waveOut.ResetEvent();
    return true;
}

CFilePlayer::Result CFilePlayer::Play(CWaveFile* pIn, int nChannels,
                                      const volatile std::sig_atomic_t* pStop,
                                      CProgressBar* pProgress) {
    const unsigned int nFrameBytes = static_cast<unsigned int>(nChannels) * kSampleBytes;
    m_block.resize(kBlockFrames * nFrameBytes);
    m_nBytesPlayed = 0;
    std::uint64_t nBytesRead = 0;
    int nIndex = 0;
    bool bStopped = false;
    while (!bStopped) {
        const unsigned int nRead =
            pIn->Read(m_block.data(), static_cast<unsigned int>(m_block.size()));
        nBytesRead += nRead;
        const unsigned int nSamples = nRead / nFrameBytes;
        if (nSamples == 0) {
            break;
        }
        CWaveBuffer* pBuffer = m_waveOut.Buffer(nIndex);
        if (!WaitUntilFree(pBuffer, pStop)) {
            bStopped = true;
            break;
        }
        // The last sample of a frame is the second channel of a stereo frame, and the only one
        // of a mono frame.
        char* pbOut = pBuffer->GetData();
        for (unsigned int i = 0; i < nSamples; ++i) {
            std::memcpy(pbOut + i * kSampleBytes, &m_block[(i + 1) * nFrameBytes - kSampleBytes],
                        kSampleBytes);
        }
        pBuffer->SetLength(nSamples * kSampleBytes);
        m_waveOut.Prepare(pBuffer);
        m_waveOut.Write(pBuffer);
        m_nBytesPlayed += nSamples * kSampleBytes;
        nIndex = (nIndex + 1) % kBufferCount;
        pProgress->Update(nBytesRead);
        bStopped = *pStop != 0;
    }
    if (!bStopped) {
        bStopped = !Drain(pStop);
    }
    m_waveOut.Reset();
    m_waveOut.Close();
    if (bStopped) {
        return Result::kStopped;
    }
    return pIn->GetLastResult() == MMSYSERR_NOERROR ? Result::kPlayed : Result::kReadFailed;
}

bool CFilePlayer::WaitUntilFree(CWaveBuffer* pBuffer, const volatile std::sig_atomic_t* pStop) {
    while (!m_waveOut.Release(pBuffer)) {
        if (*pStop != 0) {
            return false;
        }
        Sleep(kPollMilliseconds);
    }
    return true;
}

bool CFilePlayer::Drain(const volatile std::sig_atomic_t* pStop) {
    for (int i = 0; i < kBufferCount; ++i) {
        if (!WaitUntilFree(m_waveOut.Buffer(i), pStop)) {
            return false;
        }
    }
    for (DWORD nWaited = 0; nWaited < kServerTailMilliseconds; nWaited += kPollMilliseconds) {
        if (*pStop != 0) {
            return false;
        }
        Sleep(kPollMilliseconds);
    }
    return true;
}
