// SpeexDSP's noise suppressor as the peer of the Hushline noise reducer: one preprocessor state
// with denoising on and every other function (gain control, voice detection, dereverberation)
// off, run on 10 ms frames of mono 16-bit samples in place. Owns the SpeexDSP state.
#pragma once

#include <cstdint>

struct SpeexPreprocessState_;

class CSpeexDenoiser {
public:
    CSpeexDenoiser() = default;
    CSpeexDenoiser(const CSpeexDenoiser&) = delete;
    CSpeexDenoiser& operator=(const CSpeexDenoiser&) = delete;
    ~CSpeexDenoiser();

    // Creates the state for nRate Hz; a frame is 10 ms (nRate / 100 samples). Returns false when
    // the rate is out of 4000 to 48000 Hz or SpeexDSP gives no state.
    bool Init(int nRate);
    // Denoises one frame of FrameSamples() samples in place.
    void Process(int16_t* pnFrame);

    int FrameSamples() const { return m_nFrame; }

private:
    void Release();

    SpeexPreprocessState_* m_pState = nullptr;
    int m_nFrame = 0;
};
