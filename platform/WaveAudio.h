// Wave audio output and input on the preferred playback and recording devices, played and
// recorded through SDL2 audio (and so through PipeWire, PulseAudio or ALSA, as the desktop has
// them; SDL_AUDIODRIVER chooses, "disk" writes and reads files instead).
//
// The caller owns its buffers, each described by a WAVEHDR. A buffer is prepared once, then
// queued (waveOutWrite / waveInAddBuffer); the device works through the queue in order, and when
// it has finished with a buffer (played all of it, or filled it) it sets the buffer's done flag,
// clears its in-queue flag and signals the event given at open. The caller may look at dwFlags at
// any time; it touches a buffer's data only while the buffer is not queued.
//
// Output plays queued buffers back to back; when the queue runs dry the device plays silence
// until the next write. Input fills queued buffers back to back and drops what it records while
// none is queued. Formats: PCM, 1 or 2 channels, 8 or 16 bits, 4000 to 192000 Hz; the sound
// server (or SDL) converts to what the hardware takes.
//
// One thread at a time uses a device handle (a worker while it streams, then whoever resets and
// closes it). The device's own thread only takes buffers from the queue and completes them; it
// takes no lock of ours and allocates nothing.
//
// Results: MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE (null handle), MMSYSERR_INVALPARAM (null
// header or format, header of the wrong size), MMSYSERR_INVALFLAG (open flags other than
// CALLBACK_NULL or CALLBACK_EVENT), MMSYSERR_BADDEVICEID (a device other than WAVE_MAPPER or 0),
// MMSYSERR_NODRIVER (no sound server or device could be opened; WaveAudioLastFailure tells why),
// MMSYSERR_NOMEM (no memory, or kMaxQueuedBuffers queued already), WAVERR_BADFORMAT,
// WAVERR_STILLPLAYING (the buffer, or a buffer of the device being closed, is still queued),
// WAVERR_UNPREPARED (a buffer queued without being prepared).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/BaseTypes.h"
#include "platform/MmResult.h"

#pragma pack(push, 1)
// The 18-byte wave format record, laid out as a wave file's format chunk.
struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// One buffer's header, in the platform's field order. dwFlags is atomic because the device's
// thread completes a buffer while its owner may be looking at the flags.
struct WAVEHDR {
    char* lpData;                // the audio bytes (owned by the caller)
    DWORD dwBufferLength;        // bytes to play, or room to record into
    DWORD dwBytesRecorded;       // input: bytes recorded so far
    std::uintptr_t dwUser;       // the caller's own value
    std::atomic<DWORD> dwFlags;  // WHDR_*
    DWORD dwLoops;               // not used
    WAVEHDR* lpNext;             // not used
    std::uintptr_t reserved;     // not used
};

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

// The preferred device.
constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;
// Open flags: no notification, or an event (dwCallback is its HANDLE) signalled whenever a
// buffer completes.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;

constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Buffers one device holds queued at once.
constexpr unsigned int kMaxQueuedBuffers = 64;

class CWaveOutDevice;
class CWaveInDevice;
typedef CWaveOutDevice* HWAVEOUT;
typedef CWaveInDevice* HWAVEIN;

// Opens the device; output starts playing at the first write.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     std::uintptr_t dwCallback, std::uintptr_t dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Queues a prepared buffer that is not queued already, and clears its done flag.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued; a buffer that is not prepared is left as it is.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops playback and returns every queued buffer as done, at once; the next write plays again.
MMRESULT waveOutReset(HWAVEOUT hwo);
// WAVERR_STILLPLAYING (and the device stays open) while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT hwo);

// Opens the device, not yet recording.
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
// Queues a prepared buffer that is not queued already: its done flag and recorded count go to 0.
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
// Stops recording; the buffer being filled, if it holds anything, is returned as done, and the
// empty buffers stay queued.
MMRESULT waveInStop(HWAVEIN hwi);
// Stops recording and returns every queued buffer as done, each with what it has recorded.
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInClose(HWAVEIN hwi);

// Why the calling thread's last failed open failed, in the sound system's words ("" if none).
const char* WaveAudioLastFailure();
