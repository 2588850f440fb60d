#include "platform/CWaveDevice.h"

#include <mutex>
#include <string>

#include "platform/Events.h"

namespace {

constexpr std::uint32_t kMinSamplesPerSec = 4000;
constexpr std::uint32_t kMaxSamplesPerSec = 192000;
// The device's own buffer holds about 40 ms (512 samples at 11025 Hz, 2048 at 48000 Hz): short
// beside the caller's blocks, long enough that the sound server keeps playing when the device's
// thread is late by a scheduling slice. (SDL keeps about one device buffer queued in PulseAudio;
// with 20 ms, a run of 3 seconds through a null sink showed a dropout now and then.)
constexpr std::uint32_t kDeviceBuffersPerSecond = 25;

// SDL's audio subsystem is started and stopped once per device; SDL's init and quit are not safe
// to run on two threads at once.
std::mutex& SdlAudioMutex() {
    static std::mutex mutex;
    return mutex;
}

thread_local std::string tLastFailure;

bool IsSupportedFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    if (format.nChannels != 1 && format.nChannels != 2) {
        return false;
    }
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) {
        return false;
    }
    if (format.nSamplesPerSec < kMinSamplesPerSec || format.nSamplesPerSec > kMaxSamplesPerSec) {
        return false;
    }
    return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

Uint16 DeviceSamples(std::uint32_t nSamplesPerSec) {
    Uint16 nSamples = 64;
    while (nSamples < nSamplesPerSec / kDeviceBuffersPerSecond) {
        nSamples = static_cast<Uint16>(nSamples * 2);
    }
    return nSamples;
}

bool IsValidHeader(const WAVEHDR* pwh, UINT cbwh) {
    return pwh != nullptr && cbwh == sizeof(WAVEHDR) &&
           (pwh->lpData != nullptr || pwh->dwBufferLength == 0);
}

}  // namespace

const char* WaveAudioLastFailure() {
    return tLastFailure.c_str();
}

CWaveDevice::~CWaveDevice() {
    if (m_nDevice != 0) {
        std::lock_guard<std::mutex> lock(SdlAudioMutex());
        SDL_CloseAudioDevice(m_nDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

MMRESULT CWaveDevice::Open(bool bCapture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                           std::uintptr_t dwCallback, DWORD fdwOpen) {
    if (pwfx == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (fdwOpen != CALLBACK_NULL && fdwOpen != CALLBACK_EVENT) {
        return MMSYSERR_INVALFLAG;
    }
    if (fdwOpen == CALLBACK_EVENT && dwCallback == 0) {
        return MMSYSERR_INVALPARAM;
    }
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!IsSupportedFormat(*pwfx)) {
        return WAVERR_BADFORMAT;
    }

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(pwfx->nSamplesPerSec);
    want.format = pwfx->wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(pwfx->nChannels);
    want.samples = DeviceSamples(pwfx->nSamplesPerSec);
    want.callback = &CWaveDevice::AudioCallback;
    want.userdata = this;

    std::lock_guard<std::mutex> lock(SdlAudioMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        tLastFailure = SDL_GetError();
        return MMSYSERR_NODRIVER;
    }
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts between the caller's format and the hardware's.
    m_nDevice = SDL_OpenAudioDevice(nullptr, bCapture ? 1 : 0, &want, &have, 0);
    if (m_nDevice == 0) {
        tLastFailure = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NODRIVER;
    }
    m_nSilence = have.silence;
    m_hEvent = fdwOpen == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(dwCallback) : nullptr;
    tLastFailure.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveDevice::Close() {
    if (m_queue.Front() != nullptr) {
        return WAVERR_STILLPLAYING;
    }
    std::lock_guard<std::mutex> lock(SdlAudioMutex());
    SDL_CloseAudioDevice(m_nDevice);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_nDevice = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveDevice::Prepare(WAVEHDR* pwh, UINT cbwh) {
    if (!IsValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    pwh->dwFlags.fetch_or(WHDR_PREPARED, std::memory_order_acq_rel);
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveDevice::Unprepare(WAVEHDR* pwh, UINT cbwh) {
    if (!IsValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((pwh->dwFlags.load(std::memory_order_acquire) & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    pwh->dwFlags.fetch_and(~WHDR_PREPARED, std::memory_order_acq_rel);
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveDevice::Queue(WAVEHDR* pwh, UINT cbwh) {
    if (!IsValidHeader(pwh, cbwh)) {
        return MMSYSERR_INVALPARAM;
    }
    const DWORD dwFlags = pwh->dwFlags.load(std::memory_order_acquire);
    if ((dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    if ((dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    pwh->dwBytesRecorded = 0;
    pwh->dwFlags.store((dwFlags & ~WHDR_DONE) | WHDR_INQUEUE, std::memory_order_release);
    if (!m_queue.Push(pwh)) {
        pwh->dwFlags.store(dwFlags, std::memory_order_release);
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

void CWaveDevice::Pause(bool bPause) {
    SDL_PauseAudioDevice(m_nDevice, bPause ? 1 : 0);
}

void CWaveDevice::CompleteAll() {
    while (WAVEHDR* pwh = m_queue.Front()) {
        m_queue.Pop();
        Complete(pwh);
    }
    Rewind();
}

void CWaveDevice::Complete(WAVEHDR* pwh) {
    // Done and out of the queue in one step: the owner may reuse the buffer as soon as it sees
    // either, and must never see a queued buffer that reads as done.
    DWORD dwFlags = pwh->dwFlags.load(std::memory_order_relaxed);
    while (!pwh->dwFlags.compare_exchange_weak(dwFlags, (dwFlags | WHDR_DONE) & ~WHDR_INQUEUE,
                                               std::memory_order_acq_rel)) {
    }
    if (m_hEvent != nullptr) {
        SetEvent(m_hEvent);
    }
}

void SDLCALL CWaveDevice::AudioCallback(void* pUserData, std::uint8_t* pStream, int nBytes) {
    static_cast<CWaveDevice*>(pUserData)->Transfer(pStream, nBytes);
}
