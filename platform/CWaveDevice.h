// What wave output and input devices share: the SDL audio device and its format, the queue of the
// caller's buffers, the event that completions signal, and the rules for preparing and queueing
// headers. A derived device moves the audio between the SDL stream and the queued buffers, on the
// device's thread.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "platform/CWaveHeaderQueue.h"
#include "platform/Handles.h"
#include "platform/WaveAudio.h"

class CWaveDevice {
public:
    virtual ~CWaveDevice();

    // Checks the device, format and flags and opens the SDL device, paused.
    MMRESULT Open(bool bCapture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                  std::uintptr_t dwCallback, DWORD fdwOpen);
    // WAVERR_STILLPLAYING while buffers are queued; else closes the SDL device.
    MMRESULT Close();

    MMRESULT Prepare(WAVEHDR* pwh, UINT cbwh);
    MMRESULT Unprepare(WAVEHDR* pwh, UINT cbwh);
    // Checks a header and puts it at the back of the queue, in the queue and not done.
    MMRESULT Queue(WAVEHDR* pwh, UINT cbwh);

    // Starts or stops the device's thread moving audio. Once stopped, the thread is quiet and
    // the caller may work on the queue itself.
    void Pause(bool bPause);
    // Returns every queued buffer as done; only while paused.
    void CompleteAll();

protected:
    // Moves nBytes of audio between the SDL stream and the queued buffers (device's thread).
    virtual void Transfer(std::uint8_t* pStream, int nBytes) = 0;
    // Marks a buffer taken from the queue as done and signals the event.
    void Complete(WAVEHDR* pwh);
    // Forgets how far the device got into the front buffer, after the queue was emptied.
    virtual void Rewind() {}

    CWaveHeaderQueue m_queue;
    std::uint8_t m_nSilence = 0;

private:
    static void SDLCALL AudioCallback(void* pUserData, std::uint8_t* pStream, int nBytes);

    SDL_AudioDeviceID m_nDevice = 0;
    HANDLE m_hEvent = nullptr;
};
