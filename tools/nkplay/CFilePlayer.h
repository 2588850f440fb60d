// Plays a 16-bit PCM recording on the preferred playback device exactly as the demonstration's
// file worker does: a player of three 4096-byte buffers for mono audio at the recording's rate,
// blocks of 1024 frames read once from start to end, the second channel of a stereo recording (a
// mono one as it is), and each buffer refilled only once the device has finished with it, looked
// at every millisecond. At the end it waits until every buffer has played, then resets and
// closes the player. Owns the player and the block buffer.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "app/CWaveFile.h"
#include "audio/CWaveOut.h"
#include "tools/common/CProgressBar.h"

class CFilePlayer {
public:
    static constexpr int kBufferCount = 3;
    static constexpr int kBufferBytes = 4096;
    // Frames per block: the worker reads 4096 bytes of its stereo recording at a time.
    static constexpr unsigned int kBlockFrames = 1024;

    enum class Result { kPlayed, kStopped, kReadFailed };

    CFilePlayer() = default;
    CFilePlayer(const CFilePlayer&) = delete;
    CFilePlayer& operator=(const CFilePlayer&) = delete;

    // Configures the player for mono 16-bit audio at nRate and opens the device; on failure says
    // why in *psError.
    bool Open(std::uint32_t nRate, std::string* psError);
    // Plays the open recording (nChannels 1 or 2, 16 bits) from its start to its end, or until
    // *pStop turns non-zero; then resets and closes the player. kReadFailed when the data ends
    // short of what the file claims: what could be read has been played.
    Result Play(CWaveFile* pIn, int nChannels, const volatile std::sig_atomic_t* pStop,
                CProgressBar* pProgress);

    // Bytes of mono audio queued on the device in the last run.
    std::uint64_t BytesPlayed() const { return m_nBytesPlayed; }

private:
    // Waits until the device has finished with the buffer; false when stopped first.
    bool WaitUntilFree(CWaveBuffer* pBuffer, const volatile std::sig_atomic_t* pStop);
    // Waits until the device has finished with every buffer and the sound server has had time
    // to play the last of it; false when stopped first.
    bool Drain(const volatile std::sig_atomic_t* pStop);

    CWaveOut m_waveOut;
    std::vector<char> m_block;
    std::uint64_t m_nBytesPlayed = 0;
};
